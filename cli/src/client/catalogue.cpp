#include "client/catalogue.hpp"

#include "client/rpc_call.hpp"

namespace velnor {

std::expected<Catalogue, std::string> list_tools(ServiceClient& client) {
  auto result = rpc_call(client, "tools/list", Json::object());
  if (!result) return std::unexpected(std::move(result.error()));
  // A catalogue in any other shape reads as empty; the lookup that follows then says so.
  if (!result->is_object()) return Catalogue{};
  const auto tools = result->find("tools");
  if (tools == result->end() || !tools->is_array()) return Catalogue{};
  // Taken over as it was read: copying every tool's schema cost as much as reading it.
  return std::move(tools->get_ref<Json::array_t&>());
}

std::expected<std::reference_wrapper<const Json>, std::string> find_tool(const Catalogue& catalogue,
                                                                         std::string_view name) {
  for (const Json& tool : catalogue) {
    if (!tool.is_object()) continue;
    const auto tool_name = tool.find("name");
    if (tool_name != tool.end() && tool_name->is_string() &&
        tool_name->get_ref<const std::string&>() == name) {
      return std::cref(tool);
    }
  }
  return std::unexpected("Velnor has no tool called " + std::string(name) +
                         ", or this sign in may not use it. See them all with: velnor tools");
}

std::expected<Json, std::string> call_tool(ServiceClient& client, std::string_view name,
                                           const Json& arguments) {
  const Json params = {{"name", name}, {"arguments", arguments}};
  return rpc_call(client, "tools/call", params);
}

}  // namespace velnor
