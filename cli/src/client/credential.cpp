#include "client/credential.hpp"

#include "text/utf8.hpp"

#include <algorithm>

namespace velnor {
namespace {

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The text without the white space at either end. The text is valid UTF-8.
std::string_view trim_white_space(std::string_view text) {
  std::size_t first = text.size();  // where the first other character starts
  std::size_t end = 0;              // and where the last one ends
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const auto code = utf8::next_code_point(text, at);
    if (!code) return {};
    if (!is_white_space(*code)) {
      first = std::min(first, start);
      end = at;
    }
  }
  return first < end ? text.substr(first, end - first) : std::string_view{};
}

}  // namespace

std::expected<Credential, std::string> resolve_credential(const Environment& env,
                                                          Keychain& keychain,
                                                          std::string_view server) {
  if (const auto key = env.get("VELNOR_KEY"); key && utf8::is_valid(*key)) {
    const std::string_view trimmed = trim_white_space(*key);
    if (!trimmed.empty()) return KeyCredential{std::string(trimmed)};
  }
  if (auto saved = read_sign_in_or_none(keychain, server)) return std::move(*saved);
  return std::unexpected(std::string(not_signed_in_message));
}

std::string_view bearer_text(const Credential& credential) {
  if (const auto* key = std::get_if<KeyCredential>(&credential)) return key->key;
  return std::get<Saved>(credential).access_token;
}

}  // namespace velnor
