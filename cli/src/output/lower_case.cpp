#include "output/lower_case.hpp"

#include <utf8proc.h>

#include <vector>

namespace velnor {
namespace {

constexpr utf8proc_int32_t capital_sigma = 0x03A3;
constexpr utf8proc_int32_t final_sigma = 0x03C2;
constexpr utf8proc_int32_t capital_i_with_dot = 0x0130;

// Case_Ignorable: marks, format characters, modifier letters and symbols, and the word-internal
// punctuation of the word-break rules (MidLetter, MidNumLet, Single_Quote).
bool is_case_ignorable(utf8proc_int32_t c) {
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      break;
  }
  switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
      return true;
    default:
      return false;
  }
}

// Cased: upper-case, lower-case and title-case letters, and the few other characters that the
// Other_Lowercase and Other_Uppercase properties add and that are not case-ignorable already.
bool is_cased(utf8proc_int32_t c) {
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
      return true;
    default:
      break;
  }
  return c == 0x00AA || c == 0x00BA || (c >= 0x2160 && c <= 0x217F) ||
         (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) ||
         (c >= 0x1F150 && c <= 0x1F169) || (c >= 0x1F170 && c <= 0x1F189);
}

// Whether a cased character stands next to position `at` in the direction `step`, looking past
// case-ignorable ones.
bool cased_beside(const std::vector<utf8proc_int32_t>& codes, std::size_t at, int step) {
  for (auto i = static_cast<std::ptrdiff_t>(at) + step;
       i >= 0 && i < static_cast<std::ptrdiff_t>(codes.size()); i += step) {
    const utf8proc_int32_t c = codes[static_cast<std::size_t>(i)];
    if (c < 0) return false;
    if (is_case_ignorable(c)) continue;
    return is_cased(c);
  }
  return false;
}

void append_utf8(std::string& out, utf8proc_int32_t code) {
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(code, buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

std::string full_lower_case(std::string_view text) {
  // Decoded first, because the final sigma depends on what stands on both sides. A byte that does
  // not start a valid sequence is kept as a negative marker and copied back unchanged.
  std::vector<utf8proc_int32_t> codes;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t code = 0;
    const auto length =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    if (length <= 0) {
      codes.push_back(-1 - static_cast<utf8proc_int32_t>(bytes[at]));
      ++at;
    } else {
      codes.push_back(code);
      at += static_cast<std::size_t>(length);
    }
  }

  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const utf8proc_int32_t code = codes[i];
    if (code < 0) {
      out += static_cast<char>(-1 - code);
    } else if (code == capital_i_with_dot) {
      out += "i\xCC\x87";
    } else if (code == capital_sigma && cased_beside(codes, i, -1) && !cased_beside(codes, i, +1)) {
      append_utf8(out, final_sigma);
    } else {
      append_utf8(out, utf8proc_tolower(code));
    }
  }
  return out;
}

}  // namespace velnor
