/*
 * Makes the Secret Service keychain this system's store; constructing it connects to nothing yet.
 */
#include "system/real_keychain.hpp"

#include "system/linux/secret_service_keychain.hpp"

namespace velnor {

std::unique_ptr<Keychain> make_real_keychain(const Environment& env, const DebugLog& debug) {
  return std::make_unique<SecretServiceKeychain>(env, debug);
}

}  // namespace velnor
