#pragma once

#include "system/keychain.hpp"

namespace velnor {

// The macOS keychain: one generic password item per server address, service "Velnor CLI",
// account the server address, the stored JSON text as the password data. Lookups never show a
// dialog: an item that would need one is a failed read.
class KeychainServicesKeychain final : public Keychain {
 public:
  KeychainRead read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;
  KeychainRemoval remove(std::string_view account) override;
};

}  // namespace velnor
