/*
 * Fetches the service's list of tools, finds one in it by name, and calls a tool by name with
 * given arguments. Both requests go through rpc_call, whose error text reaches the caller
 * unchanged.
 */
#include "client/catalogue.hpp"

#include "client/rpc_call.hpp"

namespace velnor {

Catalogue::Catalogue(JsonDocument result) : answer_(std::move(result)) {
  // A catalogue in any other shape reads as empty; the lookup that follows then says so.
  if (const JsonValue* tools = answer_.root().find("tools")) tools_ = tools->elements();
}

std::expected<Catalogue, std::string> list_tools(ServiceClient& client) {
  auto result = rpc_call(client, "tools/list", BuiltObject());
  if (!result) return std::unexpected(std::move(result.error()));
  return Catalogue(std::move(*result));
}

std::expected<std::reference_wrapper<const JsonValue>, std::string> find_tool(
    const Catalogue& catalogue, std::string_view name) {
  for (const JsonValue& tool : catalogue.tools()) {
    const JsonValue* tool_name = tool.find("name");
    // Entries without a text name are passed over, and the first match wins. The reference
    // returned points into the catalogue, which must outlive it.
    if (tool_name != nullptr && tool_name->is_string() && tool_name->text() == name) {
      return std::cref(tool);
    }
  }
  return std::unexpected("Velnor has no tool called " + std::string(name) +
                         ", or this sign in may not use it. See them all with: velnor tools");
}

// The name is not checked against a catalogue here; a caller wanting find_tool's message looks it
// up first.
std::expected<JsonDocument, std::string> call_tool(ServiceClient& client, std::string_view name,
                                                   const BuiltObject& arguments) {
  BuiltObject params;
  params.set("name", Json(name));
  params.set("arguments", arguments);
  return rpc_call(client, "tools/call", params);
}

}  // namespace velnor
