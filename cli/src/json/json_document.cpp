#include "json/json_document.hpp"

#include "text/utf8.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace velnor {

// Untyped storage from malloc, so that it can grow and shrink with realloc: a large block then
// moves by remapping its pages rather than by copying them, and gives back what it no longer needs.
struct FreeStorage {
  void operator()(std::byte* bytes) const { std::free(bytes); }
};
using RawStorage = std::unique_ptr<std::byte, FreeStorage>;

template <typename T>
constexpr void check_storable() {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= alignof(std::max_align_t));
}

// Storage for `count` values of type T, made as they are placed. Running out of memory throws, as
// `new` would; the reader turns that into its failure.
template <typename T>
RawStorage raw_storage(std::size_t count) {
  check_storable<T>();
  void* bytes = std::malloc(count * sizeof(T));
  if (bytes == nullptr) throw std::bad_alloc();
  return RawStorage(static_cast<std::byte*>(bytes));
}

// Gives the storage room for exactly `count` values, keeping those it holds (it may move). Left as
// it was when there is no memory for it.
template <typename T>
void resize_storage(RawStorage& storage, std::size_t count) {
  check_storable<T>();
  void* bytes = std::realloc(storage.get(), count * sizeof(T));
  if (bytes == nullptr) throw std::bad_alloc();
  (void)storage.release();
  storage.reset(static_cast<std::byte*>(bytes));
}

template <typename T>
T* values_in(std::byte* storage) {
  return std::launder(reinterpret_cast<T*>(storage));
}

// Blocks of values of one kind that are never moved once made: a run of elements or members is
// placed whole in one block, so a value can point at it for the document's life.
template <typename T>
class Arena {
 public:
  // Copies the run into the arena; gives where it now lies.
  T* place(const T* run, std::size_t count) {
    if (count == 0) return nullptr;
    if (count > free_) {
      // A long run gets a block of its own, so that no block is left mostly empty behind it.
      if (count > next_block_ / 4) {
        blocks_.push_back(raw_storage<T>(count));
        return std::uninitialized_copy_n(run, count, values_in<T>(blocks_.back().get())) - count;
      }
      blocks_.push_back(raw_storage<T>(next_block_));
      next_free_ = values_in<T>(blocks_.back().get());
      free_ = next_block_;
      next_block_ = std::min(next_block_ * 2, largest_block);
    }
    T* at = next_free_;
    next_free_ += count;
    free_ -= count;
    return std::uninitialized_copy_n(run, count, at) - count;
  }

  // Takes over storage in which a run already lies, so that a long run is never copied.
  void adopt(RawStorage storage) { blocks_.push_back(std::move(storage)); }

 private:
  // A small answer takes small blocks; a large one soon takes blocks of a few hundred kilobytes.
  static constexpr std::size_t largest_block = 16 * 1024;
  std::vector<RawStorage> blocks_;
  std::size_t next_block_ = 32;
  std::size_t free_ = 0;
  T* next_free_ = nullptr;
};

struct JsonDocument::Storage {
  std::string text;
  Arena<JsonValue> elements;
  Arena<JsonMember> members;
};

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

JsonDocument JsonDocument::narrowed_to(const JsonValue& part) && {
  JsonDocument narrowed(std::move(*this));
  narrowed.root_ = part;
  return narrowed;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const auto all = members();
  const auto found = std::lower_bound(
      all.begin(), all.end(), key,
      [](const JsonMember& member, std::string_view wanted) { return member.key < wanted; });
  if (found == all.end() || found->key != key) return nullptr;
  return &found->value;
}

namespace {

// Values waiting for the container they belong to. The storage grows in steps, never beyond what
// the text can hold at all, so that a document takes a small multiple of its text in every shape.
// A long run is handed to the arena, when it closes, together with the storage it lies in, so that
// a flat array of millions of values is never copied nor held twice; the stack then goes on in
// fresh storage. Shorter runs are copied, and the storage they passed through stays in use.
template <typename T>
class PendingStack {
 public:
  explicit PendingStack(std::size_t most) : most_(most) {}

  [[nodiscard]] std::size_t size() const { return size_; }

  bool push(const T& value) {
    if (size_ == capacity_) {
      if (size_ == most_) return false;  // never: `most_` bounds what the text can hold
      grow();
    }
    std::construct_at(values() + size_, value);
    ++size_;
    return true;
  }

  // The run from `first` to the top, placed in the arena and removed from the stack.
  T* move_to(Arena<T>& arena, std::size_t first) {
    const std::size_t count = size_ - first;
    // What lies below an adopted run stays in its storage unused, so a run is adopted only when
    // that is a small part of it.
    if (count < long_run || first > count / 4) {
      T* placed = arena.place(values() + first, count);
      size_ = first;
      return placed;
    }
    // The storage goes to the arena with the run in it, given back what lies beyond the run; what
    // lies below the run is copied into fresh storage that the stack goes on with.
    RawStorage full = std::move(storage_);
    resize_storage<T>(full, size_);
    capacity_ = 0;
    size_ = 0;
    if (first > 0) {
      reserve(std::min(std::max(first + first / 2, first_capacity), most_));
      std::uninitialized_copy_n(values_in<T>(full.get()), first, values());
      size_ = first;
    }
    T* run = values_in<T>(full.get()) + first;
    arena.adopt(std::move(full));
    return run;
  }

 private:
  // A run this long is adopted rather than copied: copying it would touch as many fresh pages
  // again as it lies on.
  static constexpr std::size_t long_run = 16 * 1024;
  static constexpr std::size_t first_capacity = 256;

  T* values() { return values_in<T>(storage_.get()); }

  // Twice the room, or all the text can hold if that is less.
  void grow() { reserve(std::min(std::max(capacity_ * 2, first_capacity), most_)); }

  void reserve(std::size_t capacity) {
    if (storage_) {
      resize_storage<T>(storage_, capacity);
    } else {
      storage_ = raw_storage<T>(capacity);
    }
    capacity_ = capacity;
  }

  std::size_t most_;
  RawStorage storage_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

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
  JsonTreeBuilder(JsonDocument::Storage& storage, const std::map<std::size_t, double>& out_of_range)
      : storage_(storage),
        out_of_range_(out_of_range),
        // Each value takes a byte and each but the last a comma; each member at least `"":0,`.
        elements_(storage.text.size() / 2 + 1),
        members_(storage.text.size() / 5 + 1) {}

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
      const auto found = out_of_range_.find(static_cast<std::size_t>(text - storage_.text.data()));
      if (found != out_of_range_.end()) return put(floating(found->second));
    }
    return put(number(std::string_view(text, length)));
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

  static JsonValue floating(double value) {
    JsonValue made;
    made.kind_ = JsonKind::double_number;
    made.data_.double_number = value;
    return made;
  }

  // A number as JSON text: without a fraction or an exponent and within 64 bits it is an integer
  // (unsigned, or signed when negative), and otherwise a double.
  static JsonValue number(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    JsonValue made;
    if (text.find_first_of(".eE") == std::string_view::npos) {
      if (text.starts_with('-')) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          // "-0" is the unsigned zero: signed integers are kept for negative numbers only, so
          // that the value writes as 0 and reads back as the same kind.
          if (value == 0) {
            made.kind_ = JsonKind::unsigned_number;
            return made;
          }
          made.kind_ = JsonKind::signed_number;
          made.data_.signed_number = value;
          return made;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          made.kind_ = JsonKind::unsigned_number;
          made.data_.unsigned_number = value;
          return made;
        }
      }
    }
    // The text has passed the JSON number grammar, so strtod reads exactly it, correctly rounded,
    // with "." as the decimal point since the program never sets a locale. (from_chars would do
    // as well, but it brings a memory-resource runtime into the program for its rare slow path.) A
    // value too small for a double reads as zero; one too large as an infinite double, so that
    // one out-of-range number does not make the whole answer unreadable (the writers give it as
    // null, and a field that needs a finite number treats it as unusable).
    const std::string terminated(text);
    return floating(std::strtod(terminated.c_str(), nullptr));
  }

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
      made.data_.elements = elements_.move_to(storage_.elements, closing.first);
      made.length_ = static_cast<std::uint32_t>(count);
    } else {
      const std::size_t count = members_.size() - closing.first;
      if (count > std::numeric_limits<std::uint32_t>::max()) return false;
      JsonMember* placed = members_.move_to(storage_.members, closing.first);
      made.data_.members = placed;
      made.length_ = static_cast<std::uint32_t>(sort_members(placed, count));
    }
    // The key this container has in its parent was overwritten by the keys inside it.
    key_ = closing.key;
    return put(made);
  }

  JsonDocument::Storage& storage_;
  const std::map<std::size_t, double>& out_of_range_;
  JsonValue root_;
  std::vector<Open> open_;
  PendingStack<JsonValue> elements_;
  PendingStack<JsonMember> members_;
  std::string_view key_;
};

namespace {

// Strict JSON: numbers handed over as text (read above), nothing after the value but white space,
// which the parser takes to be space, tab, line feed and carriage return only. The UTF-8 is checked
// before parsing (see may_be_read).
constexpr unsigned parse_flags = rapidjson::kParseNumbersAsStringsFlag;

// The parser's own working memory (where it gathers a string or a number when not reading in
// place). Its default allocator hands back a null pointer when memory runs out, which the parser
// would then write through; this one throws instead, like everything else the reader allocates.
class ParserAllocator {
 public:
  // Read by the parser's stack through the allocator's type, which clang does not count as a use.
  [[maybe_unused]] static constexpr bool kNeedFree = true;
  void* Malloc(std::size_t size) {
    if (size == 0) return nullptr;
    void* bytes = std::malloc(size);
    if (bytes == nullptr) throw std::bad_alloc();
    return bytes;
  }
  void* Realloc(void* original, std::size_t, std::size_t size) {
    if (size == 0) {
      std::free(original);
      return nullptr;
    }
    void* bytes = std::realloc(original, size);
    if (bytes == nullptr) throw std::bad_alloc();
    return bytes;
  }
  static void Free(void* bytes) { std::free(bytes); }
};

using JsonParser = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ParserAllocator>;

bool may_be_read(std::string_view text) {
  // A byte order mark is not white space, though some readers skip it. A zero byte is never part
  // of JSON text, and the parser would take it for the end of the text. The whole text must be
  // UTF-8 (overlongs, surrogates and all refused): outside strings any byte above 0x7F is a syntax
  // error anyway, so this is the check of the strings' bytes, made in one pass that skips ASCII
  // eight bytes at a time, where the parser's own check went byte by byte through a large answer.
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos &&
         utf8::is_valid(text);
}

// The length of the JSON number at the start of the text: an optional minus, a zero or digits not
// starting with zero, an optional fraction and an optional exponent. Zero when none starts there.
std::size_t json_number_length(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&text, &at] {
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    return at - first;
  };
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (digits() == 0) {
    return 0;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (digits() == 0) return 0;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return 0;
  }
  return at;
}

// Whether the text may hold a number beyond the double range: an exponent of three digits or more,
// or a run of 300 digits. Cheap to ask, and rarely so, since the answer is then read once more.
bool may_hold_out_of_range_number(std::string_view text) {
  std::size_t digits = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      if (++digits >= 300) return true;
      continue;
    }
    digits = 0;
    if (c == 'e' || c == 'E') {
      std::size_t next = at + 1;
      if (next < text.size() && text[next] == '+') ++next;
      std::size_t exponent_digits = 0;
      while (next + exponent_digits < text.size() && text[next + exponent_digits] >= '0' &&
             text[next + exponent_digits] <= '9') {
        ++exponent_digits;
      }
      if (exponent_digits >= 3) return true;
    }
  }
  return false;
}

// Follows only the nesting, so that a pass that builds nothing is as bounded as the real one.
class NestingCheck : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NestingCheck> {
 public:
  bool StartObject() { return ++depth_ <= max_json_nesting; }
  bool StartArray() { return ++depth_ <= max_json_nesting; }
  bool EndObject(rapidjson::SizeType) { return --depth_, true; }
  bool EndArray(rapidjson::SizeType) { return --depth_, true; }

 private:
  std::size_t depth_ = 0;
};

// The parser refuses a number beyond the double range even when it hands numbers over as text.
// Such a number is replaced in the text by "0" and spaces of the same length, so that every offset
// stays, and remembered by its offset, with the double strtod makes of its text: an infinity of its
// sign (or zero, for "0e400"). Passes that build nothing find them one at a time, so their count
// is bounded: an answer with more is refused.
constexpr int max_out_of_range_numbers = 64;

bool replace_out_of_range_numbers(std::string& text, std::map<std::size_t, double>& out_of_range) {
  for (int found = 0; found <= max_out_of_range_numbers; ++found) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    JsonParser reader;
    NestingCheck check;
    if (reader.Parse<parse_flags>(bytes, check)) return true;
    if (reader.GetParseErrorCode() != rapidjson::kParseErrorNumberTooBig) return false;
    const std::size_t start = reader.GetErrorOffset();
    // Only a number that keeps to JSON's grammar is replaced: blanking more than the number would
    // let through a text the parser rightly refuses ("1e400.5").
    const std::size_t end = start + json_number_length(std::string_view(text).substr(start));
    if (end == start) return false;
    const std::string number = text.substr(start, end - start);
    out_of_range[start] = std::strtod(number.c_str(), nullptr);
    text[start] = '0';
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(start) + 1,
              text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  }
  return false;
}

}  // namespace

std::expected<JsonDocument, JsonReadFailure> read_json_document(std::string text) {
  if (!may_be_read(text)) return std::unexpected(JsonReadFailure::not_json);
  // Every allocation below throws when memory runs out; nothing else here throws. A text that
  // cannot be held is told apart from one that is not JSON, and the exception goes no further.
  try {
    JsonDocument document;
    document.storage_ = std::make_unique<JsonDocument::Storage>();
    std::string& own = document.storage_->text;
    own = std::move(text);
    std::map<std::size_t, double> out_of_range;
    if (may_hold_out_of_range_number(own) && !replace_out_of_range_numbers(own, out_of_range)) {
      return std::unexpected(JsonReadFailure::not_json);
    }
    own.append(json_text_padding, '\0');
    // Strings are decoded inside the text itself, where the values then point.
    rapidjson::InsituStringStream bytes(own.data());
    JsonParser reader;
    JsonTreeBuilder builder(*document.storage_, out_of_range);
    if (!reader.Parse<parse_flags | rapidjson::kParseInsituFlag>(bytes, builder)) {
      return std::unexpected(JsonReadFailure::not_json);
    }
    document.root_ = builder.root();
    return document;
  } catch (const std::bad_alloc&) {
    return std::unexpected(JsonReadFailure::out_of_memory);
  }
}

}  // namespace velnor
