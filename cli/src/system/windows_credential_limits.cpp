/*
 * Checks sizes by arithmetic alone, without calling Windows.
 */
#include "system/windows_credential_limits.hpp"

#include "system/product.hpp"
#include "system/utf16_text.hpp"

namespace velnor {

bool fits_windows_credential_limits(std::string_view account, std::string_view secret) {
  const std::size_t target_bytes = account.size() + 1 + client_name.size();
  // Counted in UTF-16 units, not bytes: a euro sign is three bytes but one unit. Invalid UTF-8
  // gives nothing and is refused.
  const auto secret_units = utf8_to_utf16(secret);
  return account.size() <= windows_max_account_bytes && target_bytes > 0 &&
         target_bytes <= windows_max_target_bytes && secret_units &&
         secret_units->size() <= windows_max_secret_utf16_units;
}

}  // namespace velnor
