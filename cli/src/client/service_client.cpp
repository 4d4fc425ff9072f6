#include "client/service_client.hpp"

namespace velnor {

std::expected<ServiceClient, std::string> open_service_client(Transport& transport,
                                                              System& system) {
  auto credential = resolve_credential(system.env, system.keychain, transport.server());
  if (!credential) return std::unexpected(std::move(credential.error()));
  return ServiceClient{transport, system, std::move(*credential)};
}

}  // namespace velnor
