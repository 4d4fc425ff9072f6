#include "system/terminal_text.hpp"

#include <array>

namespace velnor {
namespace {

bool is_c0_or_delete(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// The length of the C1 control character at `at` in UTF-8 (2), or 0 when there is none.
std::size_t c1_length(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || static_cast<unsigned char>(text[at]) != 0xC2) return 0;
  const auto next = static_cast<unsigned char>(text[at + 1]);
  return next >= 0x80 && next <= 0x9F ? 2 : 0;
}

void append_escape(std::string& out, unsigned int code_point) {
  constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += "\\u00";
  out += digits[(code_point >> 4) & 0xF];
  out += digits[code_point & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (is_c0_or_delete(byte) && byte != '\n' && byte != '\t') {
      append_escape(out, byte);
    } else if (c1_length(text, at) != 0) {
      append_escape(out, static_cast<unsigned char>(text[at + 1]));
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      out += ' ';
      ++at;
    } else if (is_c0_or_delete(byte)) {
      out += ' ';
    } else if (c1_length(text, at) != 0) {
      out += ' ';
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace velnor
