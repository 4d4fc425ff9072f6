#include "output/json_text.hpp"

#include "json/json_members.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace velnor {
namespace {

// True for the bytes that a JSON string cannot hold as they are.
constexpr bool needs_escape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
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

  JsonOut& operator+=(char c) {
    text_ += c;
    return *this;
  }
  JsonOut& operator+=(std::string_view run) {
    if (sink_ != nullptr && run.size() >= output_piece_size) {
      hand_over();
      (*sink_)(run);
      return *this;
    }
    text_ += run;
    if (sink_ != nullptr && text_.size() >= output_piece_size) hand_over();
    return *this;
  }
  void append(std::size_t count, char c) { text_.append(count, c); }
  // Makes room for a long string when everything is kept in one string.
  void expect(std::size_t more) {
    if (sink_ == nullptr) text_.reserve(text_.size() + more + room_after_long_string);
  }
  // What has not been handed over yet.
  std::string take() { return std::move(text_); }

 private:
  void hand_over() {
    if (!text_.empty()) (*sink_)(text_);
    text_.clear();
  }

  const JsonSink* sink_ = nullptr;
  std::string text_;
};

void append_string(JsonOut& out, std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  if (text.size() > long_string) out.expect(text.size() + escape_growth(text) + 2);
  out += '"';
  // Runs of bytes that need no escape are copied whole: a long text is mostly such a run, and
  // copying it byte by byte was a large share of the time spent printing a large answer.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!needs_escape(byte)) continue;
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

void append_scalar(JsonOut& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_unsigned:
      out += std::string_view(std::to_string(value.get<std::uint64_t>()));
      break;
    case Json::value_t::number_integer:
      out += std::string_view(std::to_string(value.get<std::int64_t>()));
      break;
    case Json::value_t::number_float:
      append_double(out, value.get<double>());
      break;
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      break;
    default:
      out += "null";
      break;  // binary and discarded values never come from the reader
  }
}

void append_indent(JsonOut& out, std::size_t depth) {
  out.append(depth * 2, ' ');
}

void append_pretty(JsonOut& out, const Json& value, std::size_t depth) {
  if (value.is_array() && !value.empty()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      out += first ? "\n" : ",\n";
      first = false;
      append_indent(out, depth + 1);
      append_pretty(out, element, depth + 1);
    }
    out += '\n';
    append_indent(out, depth);
    out += ']';
  } else if (value.is_object() && !value.empty()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      out += first ? "\n" : ",\n";
      first = false;
      append_indent(out, depth + 1);
      append_string(out, key);
      out += ": ";
      append_pretty(out, member, depth + 1);
    }
    out += '\n';
    append_indent(out, depth);
    out += '}';
  } else if (value.is_array()) {
    out += "[]";
  } else if (value.is_object()) {
    out += "{}";
  } else {
    append_scalar(out, value);
  }
}

void append_compact(JsonOut& out, const Json& value) {
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      append_compact(out, element);
    }
    out += ']';
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      append_string(out, key);
      out += ':';
      append_compact(out, member);
    }
    out += '}';
  } else {
    append_scalar(out, value);
  }
}

}  // namespace

std::string to_pretty_json(const Json& value) {
  JsonOut out;
  append_pretty(out, value, 0);
  return out.take();
}

std::string write_pretty_json(const Json& value, const JsonSink& sink) {
  JsonOut out(sink);
  append_pretty(out, value, 0);
  return out.take();
}

std::string to_compact_json(const Json& value) {
  JsonOut out;
  append_compact(out, value);
  return out.take();
}

std::string_view member_text(const Json& value, std::string_view key) {
  const std::string* text = string_member(value, key);
  if (text == nullptr) return {};
  return *text;
}

}  // namespace velnor
