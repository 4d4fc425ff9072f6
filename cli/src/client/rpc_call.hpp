#pragma once

#include "client/service_client.hpp"
#include "json/built_object.hpp"
#include "json/owned_json.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velnor {

// One JSON-RPC request to the MCP endpoint: gives the answer narrowed to its "result", or a
// finished message. Renews an expiring sign-in first, and once more (with one resend) after a 401.
std::expected<JsonDocument, std::string> rpc_call(ServiceClient& client, std::string_view method,
                                                  const BuiltObject& params);
std::expected<JsonDocument, std::string> rpc_call(ServiceClient& client, std::string_view method,
                                                  const Json& params);

}  // namespace velnor
