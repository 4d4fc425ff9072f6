/*
 * Looks up the first word in the service's freshly fetched catalogue and prints that tool's help;
 * the first step to fail ends the command with its error.
 */
#include "main/tool_help_command.hpp"

#include "client/catalogue.hpp"
#include "output/tool_help.hpp"

namespace velnor {

Outcome tool_help_command(CommandContext& context) {
  auto client = open_service_client(context.transport, context.system);
  if (!client) return std::unexpected(std::move(client.error()));
  const auto catalogue = list_tools(*client);
  if (!catalogue) return std::unexpected(catalogue.error());
  const auto tool = find_tool(*catalogue, context.words.front());
  if (!tool) return std::unexpected(tool.error());
  // The tool is held by reference, so the catalogue must outlive this call.
  print_tool_help(context.system.console, tool->get(), context.options.json);
  return 0;
}

}  // namespace velnor
