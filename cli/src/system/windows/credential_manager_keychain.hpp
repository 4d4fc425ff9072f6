#pragma once

#include "system/keychain.hpp"

#include <string>
#include <string_view>

namespace velnor {

// The Windows Credential Manager. Each server address has one generic credential: target name
// "<server address>.Velnor CLI", user name the server address, the stored JSON text as its blob in
// UTF-16 little-endian without a terminating zero, persisted for the user's roaming profile, with
// no attributes and no target alias. A blob that is not whole UTF-16 text is a failed read.
class CredentialManagerKeychain final : public Keychain {
 public:
  KeychainRead read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;
  KeychainRemoval remove(std::string_view account) override;
};

// "<account>.Velnor CLI": the target name that addresses the account's credential.
std::string credential_target_name(std::string_view account);

}  // namespace velnor
