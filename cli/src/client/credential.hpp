#pragma once

#include "client/saved_sign_in.hpp"
#include "json/lifetimebound.hpp"
#include "system/environment.hpp"

#include <expected>
#include <string>
#include <variant>

namespace velnor {

// A key from VELNOR_KEY, trimmed of white space. Used as it is; never renewed.
struct KeyCredential {
  std::string key;
  bool operator==(const KeyCredential&) const = default;
};

// What authorises a command's requests.
using Credential = std::variant<KeyCredential, Saved>;

// VELNOR_KEY when it holds more than white space (the keychain is then not read at all), else the
// stored sign-in of the server address, else the not-signed-in message.
std::expected<Credential, std::string> resolve_credential(const Environment& env,
                                                          Keychain& keychain,
                                                          std::string_view server);

// What follows "Bearer " in a request.
std::string_view bearer_text(const Credential& credential VELNOR_LIFETIMEBOUND);

inline constexpr std::string_view not_signed_in_message =
    "You are not signed in to Velnor on this computer. Sign in with: velnor login";

}  // namespace velnor
