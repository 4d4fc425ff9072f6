#pragma once

#include "system/debug_log.hpp"
#include "system/keychain.hpp"

namespace velnor {

// The macOS keychain: one generic password item per server address, service "Velnor CLI",
// account the server address, the stored JSON text as the password data.
//
// It never waits on a dialog. From its first read, write or removal until it ends, the keychain
// may not ask the person anything, for reads, writes and removals alike (the per-lookup "no
// dialog" setting covers only lookups, and not those of the file-based login keychain at all);
// making it touches nothing, so a command that needs no keychain never reaches it. A locked
// keychain, or an item whose access list does not trust this program (an item made by an earlier
// build of velnor), then refuses at once: a failed read, a removal that failed, exactly as a
// locked secret service does on Linux, with the cause in the debug lines. A write that is refused
// removes the item and adds it anew, so that signing in again mends an item of an earlier build.
class KeychainServicesKeychain final : public Keychain {
 public:
  // `debug` receives what the keychain answered (found, not there, refused and why).
  explicit KeychainServicesKeychain(const DebugLog& debug = DebugLog());
  // Gives the keychain back the permission to ask that it had before, when it took it.
  ~KeychainServicesKeychain() override;
  KeychainServicesKeychain(const KeychainServicesKeychain&) = delete;
  KeychainServicesKeychain& operator=(const KeychainServicesKeychain&) = delete;

  [[nodiscard]] KeychainRead read(std::string_view account) override;
  [[nodiscard]] bool write(std::string_view account, std::string_view secret) override;
  KeychainRemoval remove(std::string_view account) override;

 private:
  // Before the first call to the keychain: no dialog from now on.
  void turn_dialogs_off();

  DebugLog debug_;
  bool dialogs_off_ = false;
  bool restore_interaction_ = false;
};

}  // namespace velnor
