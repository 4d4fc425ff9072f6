#pragma once

#include "system/debug_log.hpp"
#include "system/environment.hpp"
#include "system/keychain.hpp"

#include <memory>

namespace velnor {

// The keychain of a Linux desktop: the Secret Service over D-Bus (GNOME Keyring, KWallet,
// KeePassXC). One item per server address in the default collection, found by the attributes
// service = "Velnor CLI" and username = the server address, with the stored text as its secret.
//
// Building it touches nothing; the client library is loaded and the service opened at the first
// read, write, removal or question whether it can be reached, and only when there is a session
// bus. It never prompts and never waits long: without a session bus, without the library, without a
// secret service, or with a locked collection a read fails, a write gives false and a removal gives
// failed; reachable() tells which of the first three is missing.
// The environment only tells whether there is a session bus; GLib itself connects to the bus that
// the process's own environment names.
class SecretServiceKeychain final : public Keychain {
 public:
  // `debug` receives what the service answered (found, not there, failed and why); it must
  // outlive the keychain.
  explicit SecretServiceKeychain(const Environment& env, const DebugLog& debug = DebugLog());
  ~SecretServiceKeychain() override;
  SecretServiceKeychain(const SecretServiceKeychain&) = delete;
  SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

  [[nodiscard]] KeychainRead read(std::string_view account) override;
  [[nodiscard]] bool write(std::string_view account, std::string_view secret) override;
  KeychainRemoval remove(std::string_view account) override;
  [[nodiscard]] std::expected<void, KeychainUnreachable> reachable() override;

 private:
  struct Connection;
  // The open service, or null when there is none to be had; opened once.
  Connection* connection();

  const Environment& env_;
  DebugLog debug_;
  bool tried_ = false;
  std::unique_ptr<Connection> connection_;
  // Why there is no connection, once one was tried and failed.
  KeychainUnreachable unreachable_ = KeychainUnreachable::no_session_bus;
};

}  // namespace velnor
