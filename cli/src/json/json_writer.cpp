#include "json/json_writer.hpp"

#include "json/json_number.hpp"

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

void append_string(JsonSink& out, std::string_view text) {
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

void append_unsigned(JsonSink& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out += std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void append_signed(JsonSink& out, std::int64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out += std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

template <typename Value>
void append_scalar(JsonSink& out, const Value& value) {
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
      out += JsonDoubleText(double_of(value)).view();
      break;
    case JsonKind::string:
      append_string(out, text_of(value));
      break;
    default:
      out += "null";
      break;
  }
}

void append_indent(JsonSink& out, std::size_t depth) {
  out.append(depth * 2, ' ');
}

// Recursion is bounded: a value read nests at most `max_json_nesting` deep, and the program builds
// its own values from such values and from flags.
template <typename Value>
void append_pretty(JsonSink& out, const Value& value, std::size_t depth) {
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
void append_compact(JsonSink& out, const Value& value) {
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
void append_pretty(JsonSink& out, const BuiltObject& object, std::size_t depth);
void append_compact(JsonSink& out, const BuiltObject& object);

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

void append_pretty(JsonSink& out, const BuiltObject::ExtendedList& list, std::size_t depth) {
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

void append_compact(JsonSink& out, const BuiltObject::ExtendedList& list) {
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

void append_pretty(JsonSink& out, const BuiltObject& object, std::size_t depth) {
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

void append_compact(JsonSink& out, const BuiltObject& object) {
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

// Every kind of value is written in either layout by the same two walks.
template <typename Value>
void write_in_layout(const Value& value, JsonLayout layout, JsonSink& sink) {
  if (layout == JsonLayout::indented) {
    append_pretty(sink, value, 0);
  } else {
    append_compact(sink, value);
  }
}

}  // namespace

JsonSink JsonSink::counting() {
  JsonSink sink;
  sink.counting_ = true;
  return sink;
}

JsonSink JsonSink::with_room(std::size_t room) {
  JsonSink sink;
  sink.text_.reserve(room);
  return sink;
}

JsonSink& JsonSink::operator+=(char c) {
  if (counting_) {
    ++counted_;
    return *this;
  }
  text_ += c;
  return *this;
}

JsonSink& JsonSink::operator+=(std::string_view run) {
  if (counting_) {
    counted_ += run.size();
    return *this;
  }
  if (pieces_ != nullptr && run.size() >= output_piece_size) {
    hand_on();
    (*pieces_)(run);
    return *this;
  }
  text_ += run;
  if (pieces_ != nullptr && text_.size() >= output_piece_size) hand_on();
  return *this;
}

void JsonSink::append(std::size_t count, char c) {
  if (counting_) {
    counted_ += count;
    return;
  }
  text_.append(count, c);
}

void JsonSink::expect(std::size_t more) {
  if (pieces_ == nullptr && !counting_) {
    text_.reserve(text_.size() + more + room_after_long_string);
  }
}

void JsonSink::hand_on() {
  if (!text_.empty()) (*pieces_)(text_);
  text_.clear();
}

void write_json(const JsonValue& value, JsonLayout layout, JsonSink& sink) {
  write_in_layout(value, layout, sink);
}

void write_json(const Json& value, JsonLayout layout, JsonSink& sink) {
  write_in_layout(value, layout, sink);
}

void write_json(const BuiltObject& object, JsonLayout layout, JsonSink& sink) {
  write_in_layout(object, layout, sink);
}

void write_json(const JsonSelection& selection, JsonLayout layout, JsonSink& sink) {
  const bool indented = layout == JsonLayout::indented;
  bool first = true;
  for (const JsonValue& value : selection.values) {
    if (!selection.include(value)) continue;
    if (indented) {
      sink += first ? "[\n" : ",\n";
      append_indent(sink, 1);
      append_pretty(sink, value, 1);
    } else {
      sink += first ? "[" : ",";
      append_compact(sink, value);
    }
    first = false;
  }
  if (first) {
    sink += "[]";
  } else {
    sink += indented ? "\n]" : "]";
  }
}

std::string json_text(const JsonValue& value, JsonLayout layout) {
  JsonSink sink;
  write_in_layout(value, layout, sink);
  return sink.take();
}

std::string json_text(const Json& value, JsonLayout layout) {
  JsonSink sink;
  write_in_layout(value, layout, sink);
  return sink.take();
}

std::size_t json_text_size(const BuiltObject& object, JsonLayout layout) {
  JsonSink counting = JsonSink::counting();
  write_json(object, layout, counting);
  return counting.counted();
}

std::string json_text(const BuiltObject& object, JsonLayout layout) {
  JsonSink sink = JsonSink::with_room(json_text_size(object, layout));
  write_json(object, layout, sink);
  return sink.take();
}

}  // namespace velnor
