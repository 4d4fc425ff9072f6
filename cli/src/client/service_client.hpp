#pragma once

#include "client/credential.hpp"
#include "client/transport.hpp"
#include "system/system.hpp"

#include <expected>
#include <string>

namespace velnor {

// The client of the MCP endpoint for one command: the run's transport and the command's
// credential, which a renewal may replace while the command runs.
struct ServiceClient {
  Transport& transport;
  System& system;
  Credential credential;
};

// Resolves the credential for the transport's server address; sends nothing.
std::expected<ServiceClient, std::string> open_service_client(Transport& transport, System& system);

}  // namespace velnor
