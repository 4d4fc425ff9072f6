#pragma once

#include "client/credential.hpp"
#include "client/transport.hpp"
#include "json/json_value.hpp"
#include "system/system.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// The client of the MCP endpoint for one command: the run's transport and the command's
// credential, which a renewal may replace while the command runs.
struct ServiceClient {
  Transport& transport;
  System& system;
  Credential credential;
};

// The tools as the service listed them, each held as the object it sent.
using Catalogue = std::vector<Json>;

// Resolves the credential for the transport's server address; sends nothing.
std::expected<ServiceClient, std::string> open_service_client(Transport& transport, System& system);

// One JSON-RPC request to the MCP endpoint: gives the answer's "result" or a finished message.
// Renews an expiring sign-in first, and once more (with one resend) after a 401.
std::expected<Json, std::string> rpc_call(ServiceClient& client, std::string_view method,
                                          const Json& params);

std::expected<Catalogue, std::string> list_tools(ServiceClient& client);

// The first tool whose name is the given one, byte for byte.
std::expected<std::reference_wrapper<const Json>, std::string> find_tool(const Catalogue& catalogue,
                                                                         std::string_view name);

// Runs a tool; gives the answer's "result" unchanged.
std::expected<Json, std::string> call_tool(ServiceClient& client, std::string_view name,
                                           const Json& arguments);

}  // namespace velnor
