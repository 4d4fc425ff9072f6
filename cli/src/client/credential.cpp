#include "client/credential.hpp"

#include "json/json_value.hpp"

#include <cstdint>

namespace velnor {
namespace {

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at the byte, and its length. The text is valid UTF-8.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<std::uint8_t>(text[at + k]) & 0x3F);
  }
  return {code, length};
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto [code, length] = decode_at(text, 0);
    if (!is_white_space(code)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
      --start;
    if (!is_white_space(decode_at(text, start).first)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace

std::expected<Credential, std::string> resolve_credential(const Environment& env,
                                                          Keychain& keychain,
                                                          std::string_view server) {
  if (const auto key = env.get("VELNOR_KEY"); key && is_valid_utf8(*key)) {
    const std::string_view trimmed = trim_white_space(*key);
    if (!trimmed.empty()) return KeyCredential{std::string(trimmed)};
  }
  if (auto saved = read_saved(keychain, server)) return std::move(*saved);
  return std::unexpected(std::string(not_signed_in_message));
}

std::string_view bearer_text(const Credential& credential) {
  if (const auto* key = std::get_if<KeyCredential>(&credential)) return key->key;
  return std::get<Saved>(credential).access_token;
}

}  // namespace velnor
