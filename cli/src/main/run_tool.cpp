#include "main/run_tool.hpp"

#include "client/catalogue.hpp"
#include "main/tool_arguments.hpp"
#include "output/tool_result.hpp"
#include "output/tool_schema.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace velnor {
namespace {

// The company a command runs in: --company, else VELNOR_COMPANY, else the one `use` stored with the
// sign-in. An empty --company or stored company still counts as chosen.
std::optional<std::string> selected_company(const ServiceClient& client,
                                            const GlobalOptions& options) {
  if (options.company) return options.company;
  if (auto from_env = nonempty_text_variable(client.system.env, "VELNOR_COMPANY")) return from_env;
  if (const auto* saved = std::get_if<Saved>(&client.credential)) return saved->company;
  return std::nullopt;
}

std::optional<std::string> missing_required(const JsonValue& schema, const BuiltObject& arguments,
                                            std::string_view tool) {
  std::string missing;
  for (const std::string_view name : required_names(schema)) {
    if (arguments.contains(name)) continue;
    if (!missing.empty()) missing += " and ";
    missing += "--" + std::string(name);
  }
  if (missing.empty()) return std::nullopt;
  return std::string(tool) + " needs " + missing + ".";
}

}  // namespace

Outcome run_tool(ServiceClient& client, const GlobalOptions& options, std::string_view tool,
                 std::span<const std::string> flag_words) {
  auto catalogue = list_tools(client);
  if (!catalogue) return std::unexpected(std::move(catalogue.error()));
  auto found = find_tool(*catalogue, tool);
  if (!found) return std::unexpected(std::move(found.error()));
  const JsonValue& schema = input_schema(found->get());

  std::vector<std::string> words(flag_words.begin(), flag_words.end());
  // The company goes last so that it wins over a company given inside --input. It is joined to
  // its flag with "=" so that a name beginning with "--" is still taken as the value.
  const JsonValue* properties = schema_properties(schema);
  if (properties != nullptr && properties->contains("company")) {
    if (auto company = selected_company(client, options)) words.push_back("--company=" + *company);
  }

  auto arguments = build_arguments(schema, tool, words, client.system.files);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  if (auto missing = missing_required(schema, *arguments, tool)) {
    return std::unexpected(std::move(*missing));
  }

  auto result = call_tool(client, tool, *arguments);
  if (!result) return std::unexpected(std::move(result.error()));
  return print_tool_result(client.system.console, result->root(), options.json);
}

}  // namespace velnor
