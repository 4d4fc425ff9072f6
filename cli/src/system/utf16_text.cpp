/*
 * Converts text between UTF-8, UTF-16 code units and their little-endian bytes. Both ways into
 * UTF-16 run through one encoder and differ only in how they treat an invalid byte; of the two
 * ways back, one refuses a lone surrogate and the other keeps it.
 */
#include "system/utf16_text.hpp"

#include "text/utf8.hpp"

namespace velnor {

namespace {

bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf16(std::u16string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out += static_cast<char16_t>(code_point);
    return;
  }
  // U+1F600 leaves the offset 0xF600: its upper bits 0x3D give D83D and its lower ten bits 0x200
  // give DE00.
  const char32_t offset = code_point - 0x10000;
  out += static_cast<char16_t>(0xD800 + (offset >> 10));
  out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

// The one encoder: UTF-8 in, UTF-16 out. A byte that begins no character either ends the work
// (nothing comes back) or stands for the replacement character, as the caller chooses.
enum class OnInvalidByte { refuse, replace };

std::optional<std::u16string> encode(std::string_view utf8_text, OnInvalidByte on_invalid) {
  std::u16string out;
  out.reserve(utf8_text.size());
  std::size_t at = 0;
  while (at < utf8_text.size()) {
    // The loop counts on this call to move `at` past the character it read; only the replacing
    // branch advances it here.
    if (const auto value = utf8::next_code_point(utf8_text, at)) {
      append_utf16(out, *value);
    } else if (on_invalid == OnInvalidByte::refuse) {
      return std::nullopt;
    } else {
      out += u'\uFFFD';
      ++at;  // the byte that begins no character
    }
  }
  return out;
}

}  // namespace

std::optional<std::u16string> utf8_to_utf16(std::string_view utf8_text) {
  return encode(utf8_text, OnInvalidByte::refuse);
}

std::u16string utf8_to_utf16_replacing_invalid(std::string_view text) {
  // With replace, encode has no path that returns nothing, so there is always a value to take.
  return *encode(text, OnInvalidByte::replace);
}

std::optional<std::string> utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    // A low surrogate that belongs to a pair is consumed with its high one below, so one met here
    // stands alone.
    if (is_low_surrogate(unit)) return std::nullopt;
    if (!is_high_surrogate(unit)) {
      utf8::append(out, unit);
      continue;
    }
    if (i + 1 == utf16.size() || !is_low_surrogate(utf16[i + 1])) return std::nullopt;
    const char32_t low = utf16[++i];
    // Undoes the split in append_utf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
  }
  return out;
}

std::string utf16_to_utf8_keeping_lone_surrogates(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    if (is_high_surrogate(unit) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
      const char32_t low = utf16[++i];
      utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      // Takes ordinary units and lone surrogates alike; a unit after a lone high surrogate is then
      // judged on its own.
      utf8::append(out, unit);
    }
  }
  return out;
}

std::string utf16_to_le_bytes(std::u16string_view utf16) {
  std::string bytes;
  bytes.reserve(utf16.size() * 2);
  for (const char16_t unit : utf16) {
    // Shifts and masks fix the order whatever the machine's own: 0x20AC gives AC, then 20.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::optional<std::u16string> utf16_from_le_bytes(std::span<const unsigned char> bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Units are joined without checking surrogate pairs; utf16_to_utf8 does that.
    units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  return units;
}

}  // namespace velnor
