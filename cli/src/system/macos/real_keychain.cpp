/*
 * Makes the Keychain Services keychain the macOS one; it needs nothing from the environment.
 */
#include "system/real_keychain.hpp"

#include "system/macos/keychain_services_keychain.hpp"

namespace velnor {

std::unique_ptr<Keychain> make_real_keychain(const Environment& /*env*/, const DebugLog& debug) {
  return std::make_unique<KeychainServicesKeychain>(debug);
}

}  // namespace velnor
