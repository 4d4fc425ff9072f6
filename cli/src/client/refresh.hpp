#pragma once

#include "client/service_client.hpp"

#include <expected>
#include <string>

namespace velnor {

// Renews the client's stored sign-in with its refresh token and writes the new record to the
// keychain (warning on standard error when the keychain will not keep it). Nothing for a key.
std::expected<void, std::string> refresh_sign_in(ServiceClient& client);

inline constexpr std::string_view sign_in_ended_message =
    "Your Velnor sign in has ended. Sign in again with: velnor login";

}  // namespace velnor
