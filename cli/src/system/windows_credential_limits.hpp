#pragma once

#include <cstddef>
#include <string_view>

namespace velnor {

// The Windows Credential Manager's own limits on one generic credential. Kept apart from the
// Windows store so that the arithmetic can be checked on any system.
inline constexpr std::size_t windows_max_account_bytes = 513;
inline constexpr std::size_t windows_max_target_bytes = 32767;
inline constexpr std::size_t windows_max_secret_utf16_units = 1280;

// True when an entry for the account (a server address) with this secret fits: the account at
// most 513 bytes, the target name (account + "." + "Velnor CLI") not empty and at most 32767 bytes,
// the secret valid UTF-8 of at most 1280 UTF-16 code units.
bool fits_windows_credential_limits(std::string_view account, std::string_view secret);

}  // namespace velnor
