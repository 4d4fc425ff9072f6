#include "system/windows_credential_limits.hpp"

#include "json/json_value.hpp"
#include "system/product.hpp"

#include <cstdint>

namespace velnor {

std::optional<std::size_t> utf16_length(std::string_view utf8) {
  if (!is_valid_utf8(utf8)) return std::nullopt;
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte adds nothing of its own
    units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
  }
  return units;
}

bool fits_windows_credential_limits(std::string_view account, std::string_view secret) {
  const std::size_t target_bytes = account.size() + 1 + client_name.size();
  const auto secret_units = utf16_length(secret);
  return account.size() <= windows_max_account_bytes && target_bytes > 0 &&
         target_bytes <= windows_max_target_bytes && secret_units &&
         *secret_units <= windows_max_secret_utf16_units;
}

}  // namespace velnor
