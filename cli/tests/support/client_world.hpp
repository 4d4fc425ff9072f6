#pragma once

#include "client/service_client.hpp"
#include "support/fake_service.hpp"
#include "support/memory_keychain.hpp"

namespace velnor::test_support {

class IgnoredBrowser final : public BrowserLauncher {
 public:
  void open(std::string_view) override {}
};

// Standard input that is no terminal, as in scripts.
class NoTerminalInput final : public TerminalInput {
 public:
  [[nodiscard]] bool is_terminal() const override { return false; }
  std::optional<TypedLine> wait_for_line(std::chrono::milliseconds) override {
    return std::nullopt;
  }
  void discard_unread() override {}
};

// The outside world of one in-process command: a fake service on loopback, a keychain in memory,
// a clock that stands still and a console that keeps what was printed.
struct ClientWorld {
  static constexpr std::uint64_t now = 1'700'000'000;

  FakeService service;
  MapEnvironment env;
  CapturingConsole console;
  FixedClock clock{now};
  MemoryKeychain keychain;
  IgnoredBrowser browser;
  DebugLog debug;
  NoTerminalInput input;
  MemoryInputFiles files;
  System system{env, console, clock, keychain, browser, debug, input, files};
  Transport transport{service.address(), env};

  ServiceClient client_with(Credential credential) {
    return ServiceClient{transport, system, std::move(credential)};
  }
  // A command that read this sign-in from the keychain, where it still is.
  ServiceClient signed_in_with(const Saved& saved) {
    keychain.entries[transport.server()] = saved_json(saved);
    return client_with(saved);
  }
  // The entry as the keychain holds it for this service's address.
  [[nodiscard]] std::optional<std::string> stored() const {
    const auto found = keychain.entries.find(transport.server());
    if (found == keychain.entries.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace velnor::test_support
