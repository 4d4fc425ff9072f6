#include "main/keychain_unreachable.hpp"

#include <string_view>

namespace velnor {
namespace {

// What is missing, as the end of a sentence about the keychain ("it").
std::string_view missing_part(KeychainUnreachable why) {
  switch (why) {
    case KeychainUnreachable::no_client_library:
      return "libsecret, the library it is reached through, could not be loaded";
    case KeychainUnreachable::no_session_bus:
      return "there is no session bus to reach it on";
    case KeychainUnreachable::no_service:
      return "no Secret Service answers on the session bus";
  }
  return "it could not be reached";
}

// What the person can do about it, besides the key that needs no keychain.
std::string_view mend(KeychainUnreachable why) {
  switch (why) {
    case KeychainUnreachable::no_client_library:
      return "Install libsecret";
    case KeychainUnreachable::no_session_bus:
      return "Sign in from your desktop session";
    case KeychainUnreachable::no_service:
      return "Start your desktop's keyring";
  }
  return "Try again later";
}

}  // namespace

std::string cannot_keep_sign_in_message(KeychainUnreachable why) {
  return "This computer's keychain cannot keep a sign in: " + std::string(missing_part(why)) +
         ". " + std::string(mend(why)) + ", or set VELNOR_KEY instead.";
}

std::string cannot_remove_sign_in_message(KeychainUnreachable why) {
  return "Your sign in could not be removed: this computer's keychain cannot be reached, as " +
         std::string(missing_part(why)) + ".";
}

}  // namespace velnor
