/*
 * Finds control characters in UTF-8 text by their bytes, then escapes them, turns them into spaces
 * or reports them. The functions that walk the text share the same recognisers, which look ahead
 * but never past its end, so a character cut off there is not recognised. For text that comes in
 * pieces, partial_control_length tells how many last bytes to hold back until more arrive.
 */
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

// The code point of the bidirectional control character at `at` in UTF-8 (U+202A..U+202E, the
// bytes E2 80 AA..AE, or U+2066..U+2069, the bytes E2 81 A6..A9), or 0 when there is none.
unsigned int bidi_control_at(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xE2) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const auto third = static_cast<unsigned char>(text[at + 2]);
  // The second byte picks the base and the low bits of the third are added: E2 80 AE gives 0x2000
  // + 0x2E = U+202E, and E2 81 A6 gives 0x2040 + 0x26 = U+2066.
  if (second == 0x80 && third >= 0xAA && third <= 0xAE) return 0x2000 + (third - 0x80);
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 0x2040 + (third - 0x80);
  return 0;
}

void append_escape(std::string& out, unsigned int code_point) {
  constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += digits[(code_point >> shift) & 0xF];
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
    } else if (const unsigned int bidi = bidi_control_at(text, at); bidi != 0) {
      append_escape(out, bidi);
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}

std::size_t partial_control_length(std::string_view text) {
  const auto last = [&](std::size_t back) {
    return static_cast<unsigned char>(text[text.size() - back]);
  };
  if (text.empty()) return 0;
  // C2 may begin a C1 character and E2 a bidirectional one; either needs at least one more byte to
  // tell.
  if (last(1) == 0xC2 || last(1) == 0xE2) return 1;
  // After E2, only 80 or 81 can still lead to a bidirectional control, so any other second byte
  // need not wait.
  if (text.size() >= 2 && last(2) == 0xE2 && (last(1) == 0x80 || last(1) == 0x81)) return 2;
  return 0;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // Taken as a pair so that "a\r\nb" gives one space, not two; a carriage return alone falls to
    // the next branch.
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

bool holds_no_controls(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (is_c0_or_delete(static_cast<unsigned char>(text[at])) || c1_length(text, at) != 0 ||
        bidi_control_at(text, at) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace velnor
