#include "json/json_tree_builder.hpp"

#include "json/json_number.hpp"
#include "json/json_parser.hpp"
#include "json/json_pending_stack.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace velnor {
namespace {

// Sorts an object's members by key, keeping equal keys in the order they came, and then keeps only
// the last of each equal run: a repeated key keeps the later value. Gives how many remain.
std::size_t sort_members(JsonMember* first, std::size_t count) {
  const auto by_key = [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; };
  JsonMember* last = first + count;
  if (std::adjacent_find(first, last, [](const JsonMember& a, const JsonMember& b) {
        return !(a.key < b.key);
      }) == last) {
    return count;  // already in order and each key once, as many services write them
  }
  if (count <= 32) {
    // Small objects are the common case: an insertion sort needs no buffer.
    for (JsonMember* at = first + 1; at != last; ++at) {
      const JsonMember moving = *at;
      JsonMember* to = at;
      while (to != first && by_key(moving, *(to - 1))) {
        *to = *(to - 1);
        --to;
      }
      *to = moving;
    }
  } else {
    std::stable_sort(first, last, by_key);
  }
  JsonMember* kept = first;
  for (JsonMember* at = first; at != last; ++at) {
    if (at + 1 != last && at->key == (at + 1)->key) continue;
    *kept++ = *at;
  }
  return static_cast<std::size_t>(kept - first);
}

// A \u escape of a lone low surrogate is decoded by the parser into bytes that are not UTF-8
// (ED B0..BF): such a text is refused like any other invalid string.
bool holds_lone_surrogate(std::string_view text) {
  for (auto at = text.find('\xED'); at != std::string_view::npos; at = text.find('\xED', at + 1)) {
    if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0xA0) return true;
  }
  return false;
}

}  // namespace

// Builds the tree from the parser's events. A container's values wait on a stack until it closes;
// they are then placed side by side in the arena, and an object's members sorted by key.
class JsonTreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonTreeBuilder> {
 public:
  JsonTreeBuilder(const std::string& text, Arena<JsonValue>& element_arena,
                  Arena<JsonMember>& member_arena, const OutOfRangeNumbers& out_of_range)
      : text_(text.data()),
        element_arena_(element_arena),
        member_arena_(member_arena),
        out_of_range_(out_of_range),
        // Each value takes a byte and each but the last a comma; each member at least `"":0,`.
        elements_(text.size() / 2 + 1),
        members_(text.size() / 5 + 1) {}

  bool Null() { return put(JsonValue()); }
  bool Bool(bool value) {
    JsonValue made;
    made.kind_ = JsonKind::boolean;
    made.data_.boolean = value;
    return put(made);
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    if (!out_of_range_.empty()) {
      // A number is handed over where it stands in the text, which gives its offset.
      const ReplacedNumber* replaced =
          find_replaced_number(out_of_range_, static_cast<std::size_t>(text - text_));
      if (replaced != nullptr) return put(json_double_value(replaced->value));
    }
    return put(json_number_value(std::string_view(text, length)));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view view(text, length);
    if (holds_lone_surrogate(view)) return false;
    JsonValue made;
    made.kind_ = JsonKind::string;
    made.length_ = length;
    made.data_.text = text;
    return put(made);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    key_ = std::string_view(text, length);
    return !holds_lone_surrogate(key_);
  }
  bool StartObject() { return open(JsonKind::object); }
  bool StartArray() { return open(JsonKind::array); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  [[nodiscard]] const JsonValue& root() const { return root_; }

 private:
  struct Open {
    JsonKind kind;
    std::size_t first;     // where its values begin on their stack
    std::string_view key;  // the key it has in its own parent, when that is an object
  };

  // Places a finished value in the innermost open container, or as the root.
  bool put(const JsonValue& value) {
    if (open_.empty()) {
      root_ = value;
      return true;
    }
    if (open_.back().kind == JsonKind::array) return elements_.push(value);
    return members_.push(JsonMember{key_, value});
  }

  bool open(JsonKind kind) {
    if (open_.size() >= max_json_nesting) return false;
    const std::size_t first = kind == JsonKind::array ? elements_.size() : members_.size();
    open_.push_back(Open{kind, first, key_});
    return true;
  }

  bool close() {
    const Open closing = open_.back();
    open_.pop_back();
    JsonValue made;
    made.kind_ = closing.kind;
    if (closing.kind == JsonKind::array) {
      const std::size_t count = elements_.size() - closing.first;
      if (count > std::numeric_limits<std::uint32_t>::max()) return false;
      made.data_.elements = elements_.move_to(element_arena_, closing.first);
      made.length_ = static_cast<std::uint32_t>(count);
    } else {
      const std::size_t count = members_.size() - closing.first;
      if (count > std::numeric_limits<std::uint32_t>::max()) return false;
      JsonMember* placed = members_.move_to(member_arena_, closing.first);
      const std::size_t kept = sort_members(placed, count);
      made.data_.members = placed;
      made.length_ = static_cast<std::uint32_t>(kept);
      made.repeats_a_key_ = kept != count;
    }
    // The key this container has in its parent was overwritten by the keys inside it.
    key_ = closing.key;
    return put(made);
  }

  const char* text_;
  Arena<JsonValue>& element_arena_;
  Arena<JsonMember>& member_arena_;
  const OutOfRangeNumbers& out_of_range_;
  JsonValue root_;
  std::vector<Open> open_;
  PendingStack<JsonValue> elements_;
  PendingStack<JsonMember> members_;
  std::string_view key_;
};

std::optional<JsonValue> build_json_tree(std::string& text, Arena<JsonValue>& elements,
                                         Arena<JsonMember>& members,
                                         const OutOfRangeNumbers& out_of_range) {
  // The parser stops at the zero byte that ends every std::string's characters. It never looks
  // past that byte: it does not check UTF-8 itself (the text was checked before it got here), so an
  // unfinished character at the end cannot make it read on, and no bytes need to be added.
  rapidjson::InsituStringStream bytes(text.data());
  JsonParser reader;
  JsonTreeBuilder builder(text, elements, members, out_of_range);
  if (!reader.Parse<json_parse_flags | rapidjson::kParseInsituFlag>(bytes, builder)) {
    return std::nullopt;
  }
  return builder.root();
}

}  // namespace velnor
