/*
 * Fetches the service's catalogue and prints its tools; when the client or the list fails, that
 * error is returned and nothing is printed.
 */
#include "main/tools_command.hpp"

#include "client/catalogue.hpp"
#include "output/tool_list.hpp"

namespace velnor {

Outcome tools_command(CommandContext& context) {
  auto client = open_service_client(context.transport, context.system);
  if (!client) return std::unexpected(std::move(client.error()));
  const auto catalogue = list_tools(*client);
  if (!catalogue) return std::unexpected(catalogue.error());

  // Stays unset without words, because front() on an empty span is undefined.
  std::optional<std::string_view> word;
  if (!context.words.empty()) word = context.words.front();
  print_tool_list(context.system.console, catalogue->tools(), word, context.options.json);
  return 0;
}

}  // namespace velnor
