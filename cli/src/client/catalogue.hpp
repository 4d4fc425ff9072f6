#pragma once

#include "client/service_client.hpp"
#include "json/built_object.hpp"
#include "json/lifetimebound.hpp"
#include "json/owned_json.hpp"

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velnor {

// The tools as the service listed them, each held as the object it sent, inside the answer they
// came in: nothing of the answer is copied to make the list.
class Catalogue {
 public:
  Catalogue() = default;
  // The answer's result, of which the "tools" array is taken; any other shape lists no tool.
  explicit Catalogue(JsonDocument result);

  [[nodiscard]] std::span<const JsonValue> tools() const VELNOR_LIFETIMEBOUND { return tools_; }

 private:
  JsonDocument answer_;
  std::span<const JsonValue> tools_;
};

std::expected<Catalogue, std::string> list_tools(ServiceClient& client);

// The first tool whose name is the given one, byte for byte.
std::expected<std::reference_wrapper<const JsonValue>, std::string> find_tool(
    const Catalogue& catalogue VELNOR_LIFETIMEBOUND, std::string_view name);

// Runs a tool; gives the answer narrowed to its "result", unchanged.
std::expected<JsonDocument, std::string> call_tool(ServiceClient& client, std::string_view name,
                                                   const BuiltObject& arguments);

}  // namespace velnor
