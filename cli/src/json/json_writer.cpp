#include "json/json_writer.hpp"

#include "json/json_members.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <variant>

namespace velnor {
namespace {

// True for the bytes that a JSON string cannot hold as they are.
constexpr bool needs_escape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// Where the next byte that needs an escape stands, from `from` on; the text's size when none does.
// Eight bytes are looked at together: each test below sets a byte's high bit exactly when some
// byte of the word is a control character, a quote or a backslash, so a word without any is
// passed over whole.
std::size_t next_to_escape(std::string_view text, std::size_t from) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  const auto holds_zero = [](std::uint64_t word) { return (word - ones) & ~word & high_bits; };
  std::size_t at = from;
  for (; text.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t control = (word - ones * 0x20) & ~word & high_bits;
    if ((control | holds_zero(word ^ (ones * '"')) | holds_zero(word ^ (ones * '\\'))) != 0) break;
  }
  for (; at < text.size(); ++at) {
    if (needs_escape(static_cast<unsigned char>(text[at]))) return at;
  }
  return at;
}

// How many bytes each byte's escape adds to it: one for the short forms, five for \u00XX.
constexpr std::array<unsigned char, 256> escape_growth_table = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t byte = 0; byte < 0x20; ++byte)
    table[byte] = 5;
  for (const unsigned char byte : {'"', '\\', '\b', '\t', '\n', '\f', '\r'})
    table[byte] = 1;
  return table;
}();

// How many bytes the escapes of the text add to it.
std::size_t escape_growth(std::string_view text) {
  std::size_t growth = 0;
  for (const char c : text)
    growth += escape_growth_table[static_cast<unsigned char>(c)];
  return growth;
}

// Above this length a string's exact room is made first, with some to spare for the brackets and
// the line feed that follow it: growing by doubling would copy it and could leave the text taking
// nearly twice its size.
constexpr std::size_t long_string = 64 * 1024;
constexpr std::size_t room_after_long_string = 64 * 1024;

// Where the text goes: into one string, or, with a sink, out in pieces of about `output_piece_size`
// bytes as it is made, so that a large value is never held a second time as text. A run that is a
// piece or more long goes to the sink as it stands, without being copied at all.
class JsonOut {
 public:
  JsonOut() = default;
  explicit JsonOut(const JsonSink& sink) : sink_(&sink) {}
  // Gathers into one string of exactly the room given, where the length is known beforehand.
  explicit JsonOut(std::size_t room) { text_.reserve(room); }
  // Only counts the bytes the text would have, so that a text is measured in the time its values
  // take, however much indentation it would hold.
  struct CountOnly {};
  explicit JsonOut(CountOnly /*unused*/) : counting_(true) {}

  JsonOut& operator+=(char c) {
    if (counting_) {
      ++counted_;
      return *this;
    }
    text_ += c;
    return *this;
  }
  JsonOut& operator+=(std::string_view run) {
    if (counting_) {
      counted_ += run.size();
      return *this;
    }
    if (sink_ != nullptr && run.size() >= output_piece_size) {
      hand_over();
      (*sink_)(run);
      return *this;
    }
    text_ += run;
    if (sink_ != nullptr && text_.size() >= output_piece_size) hand_over();
    return *this;
  }
  void append(std::size_t count, char c) {
    if (counting_) {
      counted_ += count;
      return;
    }
    text_.append(count, c);
  }
  // Makes room for a long string when everything is kept in one string.
  void expect(std::size_t more) {
    if (sink_ == nullptr && !counting_) {
      text_.reserve(text_.size() + more + room_after_long_string);
    }
  }
  [[nodiscard]] std::size_t counted() const { return counted_; }
  // What has not been handed over yet.
  std::string take() { return std::move(text_); }

 private:
  void hand_over() {
    if (!text_.empty()) (*sink_)(text_);
    text_.clear();
  }

  const JsonSink* sink_ = nullptr;
  std::string text_;
  bool counting_ = false;
  std::size_t counted_ = 0;
};

void append_string(JsonOut& out, std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  if (text.size() > long_string) out.expect(text.size() + escape_growth(text) + 2);
  out += '"';
  // Runs of bytes that need no escape are copied whole: a long text is mostly such a run, and
  // copying it byte by byte was a large share of the time spent printing a large answer.
  std::size_t run_start = 0;
  for (std::size_t i = next_to_escape(text, 0); i < text.size(); i = next_to_escape(text, i + 1)) {
    const auto byte = static_cast<unsigned char>(text[i]);
    out += text.substr(run_start, i - run_start);
    run_start = i + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += hex_digits[(byte >> 4) & 0xF];
        out += hex_digits[byte & 0xF];
    }
  }
  out += text.substr(run_start);
  out += '"';
}

// Shortest digits that read back as the same double, laid out in plain decimal notation when the
// first significant digit's power of ten is from -5 to 15, and in scientific notation otherwise.
void append_double(JsonOut& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0) {
    out += "0.0";
    return;
  }
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                          std::chars_format::scientific);
  (void)error;  // 64 bytes always hold a double in scientific form
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const auto e_at = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e_at + 1 + (scientific[e_at + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += std::string_view(digits);
    } else {
      const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= integer_digits) {
        out += std::string_view(digits);
        out.append(integer_digits - digits.size(), '0');
        out += ".0";
      } else {
        out += std::string_view(digits).substr(0, integer_digits);
        out += '.';
        out += std::string_view(digits).substr(integer_digits);
      }
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += std::string_view(digits).substr(1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  out += std::string_view(std::to_string(std::abs(exponent)));
}

// The two kinds of value are walked by one writer, so that their text forms can never differ.
JsonKind kind_of(const JsonValue& value) {
  return value.kind();
}

JsonKind kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return JsonKind::boolean;
    case Json::value_t::number_unsigned:
      return JsonKind::unsigned_number;
    case Json::value_t::number_integer:
      return JsonKind::signed_number;
    case Json::value_t::number_float:
      return JsonKind::double_number;
    case Json::value_t::string:
      return JsonKind::string;
    case Json::value_t::array:
      return JsonKind::array;
    case Json::value_t::object:
      return JsonKind::object;
    default:
      return JsonKind::null;  // binary and discarded values are never built
  }
}

bool boolean_of(const JsonValue& value) {
  return value.as_boolean();
}
bool boolean_of(const Json& value) {
  return value.get<bool>();
}
std::uint64_t unsigned_of(const JsonValue& value) {
  return value.as_unsigned();
}
std::uint64_t unsigned_of(const Json& value) {
  return value.get<std::uint64_t>();
}
std::int64_t signed_of(const JsonValue& value) {
  return value.as_signed();
}
std::int64_t signed_of(const Json& value) {
  return value.get<std::int64_t>();
}
double double_of(const JsonValue& value) {
  return value.as_double();
}
double double_of(const Json& value) {
  return value.get<double>();
}
std::string_view text_of(const JsonValue& value) {
  return value.text();
}
std::string_view text_of(const Json& value) {
  return value.get_ref<const std::string&>();
}

template <typename Each>
void for_each_element(const JsonValue& value, Each each) {
  for (const JsonValue& element : value.elements())
    each(element);
}
template <typename Each>
void for_each_element(const Json& value, Each each) {
  for (const Json& element : value)
    each(element);
}
template <typename Each>
void for_each_member(const JsonValue& value, Each each) {
  for (const JsonMember& member : value.members())
    each(member.key, member.value);
}
template <typename Each>
void for_each_member(const Json& value, Each each) {
  for (const auto& [key, member] : value.get_ref<const Json::object_t&>())
    each(std::string_view(key), member);
}

void append_unsigned(JsonOut& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out += std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void append_signed(JsonOut& out, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out += std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

template <typename Value>
void append_scalar(JsonOut& out, const Value& value) {
  switch (kind_of(value)) {
    case JsonKind::boolean:
      out += boolean_of(value) ? "true" : "false";
      break;
    case JsonKind::unsigned_number:
      append_unsigned(out, unsigned_of(value));
      break;
    case JsonKind::signed_number:
      append_signed(out, signed_of(value));
      break;
    case JsonKind::double_number:
      append_double(out, double_of(value));
      break;
    case JsonKind::string:
      append_string(out, text_of(value));
      break;
    default:
      out += "null";
      break;
  }
}

void append_indent(JsonOut& out, std::size_t depth) {
  out.append(depth * 2, ' ');
}

// Recursion is bounded: a value read nests at most `max_json_nesting` deep, and the program builds
// its own values from such values and from flags.
template <typename Value>
void append_pretty(JsonOut& out, const Value& value, std::size_t depth) {
  const JsonKind kind = kind_of(value);
  if (kind == JsonKind::array) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for_each_element(value, [&](const Value& element) {
      out += first ? "\n" : ",\n";
      first = false;
      append_indent(out, depth + 1);
      append_pretty(out, element, depth + 1);
    });
    out += '\n';
    append_indent(out, depth);
    out += ']';
  } else if (kind == JsonKind::object) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for_each_member(value, [&](std::string_view key, const Value& member) {
      out += first ? "\n" : ",\n";
      first = false;
      append_indent(out, depth + 1);
      append_string(out, key);
      out += ": ";
      append_pretty(out, member, depth + 1);
    });
    out += '\n';
    append_indent(out, depth);
    out += '}';
  } else {
    append_scalar(out, value);
  }
}

template <typename Value>
void append_compact(JsonOut& out, const Value& value) {
  const JsonKind kind = kind_of(value);
  if (kind == JsonKind::array) {
    out += '[';
    bool first = true;
    for_each_element(value, [&](const Value& element) {
      if (!first) out += ',';
      first = false;
      append_compact(out, element);
    });
    out += ']';
  } else if (kind == JsonKind::object) {
    out += '{';
    bool first = true;
    for_each_member(value, [&](std::string_view key, const Value& member) {
      if (!first) out += ',';
      first = false;
      append_string(out, key);
      out += ':';
      append_compact(out, member);
    });
    out += '}';
  } else {
    append_scalar(out, value);
  }
}

// A built object's members are each of either kind, or a list read with items after it, or a
// built object again: each is written by the same writer as a value of its kind.
void append_pretty(JsonOut& out, const BuiltObject& object, std::size_t depth);
void append_compact(JsonOut& out, const BuiltObject& object);

template <typename Write>
void append_member_value(const BuiltObject::Member& member, Write write) {
  std::visit(
      [&](const auto& held) {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, Json> ||
                      std::is_same_v<Held, BuiltObject::ExtendedList>) {
          write(held);
        } else {
          write(*held);
        }
      },
      member);
}

void append_pretty(JsonOut& out, const BuiltObject::ExtendedList& list, std::size_t depth) {
  bool first = true;
  const auto element = [&](const auto& value) {
    out += first ? "[\n" : ",\n";
    first = false;
    append_indent(out, depth + 1);
    append_pretty(out, value, depth + 1);
  };
  for_each_element(*list.read, element);
  for_each_element(list.more, element);
  if (first) {
    out += "[]";
    return;
  }
  out += '\n';
  append_indent(out, depth);
  out += ']';
}

void append_compact(JsonOut& out, const BuiltObject::ExtendedList& list) {
  bool first = true;
  const auto element = [&](const auto& value) {
    out += first ? "[" : ",";
    first = false;
    append_compact(out, value);
  };
  for_each_element(*list.read, element);
  for_each_element(list.more, element);
  out += first ? "[]" : "]";
}

void append_pretty(JsonOut& out, const BuiltObject& object, std::size_t depth) {
  if (object.empty()) {
    out += "{}";
    return;
  }
  bool first = true;
  for (const auto& [key, member] : object.members()) {
    out += first ? "{\n" : ",\n";
    first = false;
    append_indent(out, depth + 1);
    append_string(out, key);
    out += ": ";
    append_member_value(member, [&](const auto& value) { append_pretty(out, value, depth + 1); });
  }
  out += '\n';
  append_indent(out, depth);
  out += '}';
}

void append_compact(JsonOut& out, const BuiltObject& object) {
  bool first = true;
  for (const auto& [key, member] : object.members()) {
    out += first ? "{" : ",";
    first = false;
    append_string(out, key);
    out += ':';
    append_member_value(member, [&](const auto& value) { append_compact(out, value); });
  }
  out += first ? "{}" : "}";
}

}  // namespace

// A large --input makes a large body: its length is counted first, so that the text is made in one
// block of its own size and never copied on the way to doubling.
template <typename Write>
std::string written_in_one_block(Write write) {
  JsonOut counting(JsonOut::CountOnly{});
  write(counting);
  JsonOut out(counting.counted());
  write(out);
  return out.take();
}

std::size_t pretty_json_size(const BuiltObject& object) {
  JsonOut counting(JsonOut::CountOnly{});
  append_pretty(counting, object, 0);
  return counting.counted();
}

std::string to_pretty_json(const BuiltObject& object) {
  return written_in_one_block([&](JsonOut& out) { append_pretty(out, object, 0); });
}

std::string to_compact_json(const BuiltObject& object) {
  return written_in_one_block([&](JsonOut& out) { append_compact(out, object); });
}

std::string to_pretty_json(const Json& value) {
  JsonOut out;
  append_pretty(out, value, 0);
  return out.take();
}

std::string to_pretty_json(const JsonValue& value) {
  JsonOut out;
  append_pretty(out, value, 0);
  return out.take();
}

std::string write_pretty_json(const JsonValue& value, const JsonSink& sink) {
  JsonOut out(sink);
  append_pretty(out, value, 0);
  return out.take();
}

std::string write_pretty_json_list(std::span<const JsonValue> values,
                                   const std::function<bool(const JsonValue&)>& include,
                                   const JsonSink& sink) {
  JsonOut out(sink);
  bool first = true;
  for (const JsonValue& value : values) {
    if (!include(value)) continue;
    out += first ? "[\n" : ",\n";
    first = false;
    append_indent(out, 1);
    append_pretty(out, value, 1);
  }
  out += first ? "[]" : "\n]";
  return out.take();
}

std::string to_compact_json(const Json& value) {
  JsonOut out;
  append_compact(out, value);
  return out.take();
}

std::string to_compact_json(const JsonValue& value) {
  JsonOut out;
  append_compact(out, value);
  return out.take();
}

std::string_view member_text(const JsonValue& value, std::string_view key) {
  const JsonValue* member = value.find(key);
  return member == nullptr ? std::string_view() : member->text();
}

}  // namespace velnor
