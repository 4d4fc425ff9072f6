#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velnor {

// Text as Windows' wide interfaces take it (the credential store, the console, the shell):
// UTF-16 code units, and a credential's blob as their little-endian bytes. Plain functions, so
// the encoding is checked on every system; system/windows/wide_text.hpp hands them to Windows.

// Nothing when the bytes are not well-formed UTF-8 (overlong forms, encoded surrogates, values
// above U+10FFFF and cut-off sequences all count as not well-formed).
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8_text);

// For showing text that may not be UTF-8, as a terminal would: each byte that begins no
// character becomes one U+FFFD.
std::u16string utf8_to_utf16_replacing_invalid(std::string_view text);

// Nothing when a surrogate is not part of a high-low pair.
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);

// Text from Windows' wide interfaces (command-line words, environment variables), which may
// hold surrogates that are not part of a pair. Such a surrogate is kept as the three bytes UTF-8
// would give its value, which no UTF-8 check accepts: the text then meets the same refusal as
// text that is not UTF-8 on the other systems.
std::string utf16_to_utf8_keeping_lone_surrogates(std::u16string_view utf16);

// Two bytes per code unit, low byte first, with no terminating zero.
std::string utf16_to_le_bytes(std::u16string_view utf16);

// Nothing for an odd number of bytes.
std::optional<std::u16string> utf16_from_le_bytes(std::span<const unsigned char> bytes);

}  // namespace velnor
