#pragma once

#include "system/utf16_text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// UTF-8 as the text Windows' wide ("W") calls take. wchar_t is a UTF-16 code unit on Windows, so
// this is the encoder of system/utf16_text.hpp and a copy.

// Nothing when the text is not well-formed UTF-8.
inline std::optional<std::wstring> utf8_to_wide(std::string_view utf8_text) {
  const auto units = utf8_to_utf16(utf8_text);
  if (!units) return std::nullopt;
  return std::wstring(units->begin(), units->end());
}

// Each byte that begins no character shows as one U+FFFD, as a terminal shows it.
inline std::wstring utf8_to_wide_replacing_invalid(std::string_view text) {
  const std::u16string units = utf8_to_utf16_replacing_invalid(text);
  return std::wstring(units.begin(), units.end());
}

}  // namespace velnor
