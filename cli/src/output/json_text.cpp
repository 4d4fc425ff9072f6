#include "output/json_text.hpp"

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

void append_string(std::string& out, std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  if (text.size() > long_string) {
    out.reserve(out.size() + text.size() + escape_growth(text) + 2 + room_after_long_string);
  }
  out += '"';
  // Runs of bytes that need no escape are copied whole: a long text is mostly such a run, and
  // copying it byte by byte cost a third of printing a large answer.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!needs_escape(byte)) continue;
    out.append(text, run_start, i - run_start);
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
  out.append(text, run_start, text.size() - run_start);
  out += '"';
}

// Shortest digits that read back as the same double, laid out in plain decimal notation when the
// first significant digit's power of ten is from -5 to 15, and in scientific notation otherwise.
void append_double(std::string& out, double value) {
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
      out += digits;
    } else {
      const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= integer_digits) {
        out += digits;
        out.append(integer_digits - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, integer_digits);
        out += '.';
        out.append(digits, integer_digits);
      }
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  out += std::to_string(std::abs(exponent));
}

void append_scalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      break;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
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

void append_indent(std::string& out, std::size_t depth) {
  out.append(depth * 2, ' ');
}

void append_pretty(std::string& out, const Json& value, std::size_t depth) {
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

void append_compact(std::string& out, const Json& value) {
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
  std::string out;
  append_pretty(out, value, 0);
  return out;
}

std::string to_compact_json(const Json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::string_view member_text(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

}  // namespace velnor
