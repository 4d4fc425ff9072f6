#pragma once

#include "system/debug_log.hpp"
#include "system/keychain.hpp"

namespace velnor {

// The macOS keychain: one generic password item per server address, service "Velnor CLI",
// account the server address, the stored JSON text as the password data.
//
// It never waits on a dialog. While it lives, the keychain may not ask the person anything, for
// reads, writes and removals alike (the per-lookup "no dialog" setting covers only lookups, and
// not those of the file-based login keychain at all). A locked keychain, or an item whose access
// list does not trust this program, then refuses at once: a failed read, a write that gives
// false, a removal that failed, exactly as a locked secret service does on Linux.
class KeychainServicesKeychain final : public Keychain {
 public:
  // `debug` receives what the keychain answered (found, not there, refused and why).
  explicit KeychainServicesKeychain(const DebugLog& debug = DebugLog());
  // Gives the keychain back the permission to ask that it had before.
  ~KeychainServicesKeychain() override;
  KeychainServicesKeychain(const KeychainServicesKeychain&) = delete;
  KeychainServicesKeychain& operator=(const KeychainServicesKeychain&) = delete;

  [[nodiscard]] KeychainRead read(std::string_view account) override;
  [[nodiscard]] bool write(std::string_view account, std::string_view secret) override;
  KeychainRemoval remove(std::string_view account) override;

 private:
  DebugLog debug_;
  bool restore_interaction_ = false;
};

}  // namespace velnor
