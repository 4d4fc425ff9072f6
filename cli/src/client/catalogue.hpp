#pragma once

#include "client/service_client.hpp"
#include "json/json_value.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// The tools as the service listed them, each held as the object it sent.
using Catalogue = std::vector<Json>;

std::expected<Catalogue, std::string> list_tools(ServiceClient& client);

// The first tool whose name is the given one, byte for byte.
std::expected<std::reference_wrapper<const Json>, std::string> find_tool(const Catalogue& catalogue,
                                                                         std::string_view name);

// Runs a tool; gives the answer's "result" unchanged.
std::expected<Json, std::string> call_tool(ServiceClient& client, std::string_view name,
                                           const Json& arguments);

}  // namespace velnor
