#include "json/json_value.hpp"

#include <cstddef>
#include <cstdint>

namespace velnor {
namespace {

// Deeper nesting than this is refused before parsing, so that neither the reader nor the
// recursive writers can be driven into exhausting the stack by a hostile answer.
constexpr std::size_t max_nesting = 1000;

bool nests_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_nesting) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The library reads "-0" as a signed zero integer; a signed integer is kept for negative numbers
// only, so that the value writes as 0 and reads back as the same kind.
void make_zero_unsigned(Json& value) {
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
    value = std::uint64_t{0};
  } else if (value.is_structured()) {
    for (auto& element : value)
      make_zero_unsigned(element);
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07u;
    } else {
      return false;
    }
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::optional<Json> read_json(std::string_view text) {
  // The library would quietly skip a byte order mark; a mark is not white space, so refuse it.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (!is_valid_utf8(text) || nests_too_deep(text)) return std::nullopt;
  // The library takes a NUL byte for the end of the text and would accept a value followed by
  // one and anything at all; a NUL is never part of JSON text (strings write it as \u0000).
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  if (text.find("-0") != std::string_view::npos) make_zero_unsigned(value);
  return value;
}

}  // namespace velnor
