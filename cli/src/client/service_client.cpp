#include "client/service_client.hpp"

namespace velnor {

std::expected<ServiceClient, std::string> open_service_client(Transport& transport,
                                                              System& system) {
  // Before the keychain is read: a roots file that cannot be used stops the command here, with its
  // own message, rather than in the middle of a renewal, which would say the sign-in has ended.
  if (auto prepared = transport.prepare(); !prepared) {
    return std::unexpected(std::move(prepared.error()));
  }
  auto credential = resolve_credential(system.env, system.keychain, transport.server());
  if (!credential) {
    system.debug.line("credential: none: no VELNOR_KEY and no usable sign-in in the keychain");
    return std::unexpected(std::move(credential.error()));
  }
  system.debug.line(std::holds_alternative<KeyCredential>(*credential)
                        ? "credential: the key in VELNOR_KEY"
                        : "credential: the sign-in stored in the keychain");
  return ServiceClient{transport, system, std::move(*credential)};
}

}  // namespace velnor
