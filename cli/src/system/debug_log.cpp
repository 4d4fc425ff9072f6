#include "system/debug_log.hpp"

#include "text/utf8.hpp"

#include <array>
#include <string>

namespace velnor {
namespace {

constexpr std::array<char, 16> hex_digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// Characters that would break the line, drive a terminal or turn the text after them around: the
// C0 and C1 controls and DEL, the line and paragraph separators, and the bidirectional marks,
// embeddings, overrides and isolates.
bool must_be_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_hex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += hex_digits[(value >> shift) & 0xF];
}

}  // namespace

std::string debug_line_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const auto code_point = utf8::next_code_point(text, at);
    if (!code_point) {
      out += "\\x";
      append_hex(out, static_cast<unsigned char>(text[at]), 2);
      ++at;
    } else if (must_be_escaped(*code_point)) {
      out += "\\u";
      append_hex(out, static_cast<std::uint32_t>(*code_point), 4);
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

DebugLog::DebugLog(const Environment& env, Console& console) {
  const auto value = env.get("VELNOR_DEBUG");
  if (value && !value->empty() && *value != "0") console_ = &console;
}

void DebugLog::line(std::string_view text) const {
  if (console_ == nullptr) return;
  std::string whole = "velnor: debug: ";
  whole += debug_line_text(text);
  whole += '\n';
  console_->err(whole);
}

}  // namespace velnor
