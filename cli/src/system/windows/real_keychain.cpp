/*
 * Makes the Windows Credential Manager this system's keychain; neither the environment nor the
 * debug log affects the choice.
 */
#include "system/real_keychain.hpp"

#include "system/windows/credential_manager_keychain.hpp"

namespace velnor {

std::unique_ptr<Keychain> make_real_keychain(const Environment& /*env*/,
                                             const DebugLog& /*debug*/) {
  return std::make_unique<CredentialManagerKeychain>();
}

}  // namespace velnor
