#include "main/call_command.hpp"

#include "client/service_client.hpp"
#include "main/run_tool.hpp"

namespace velnor {

Outcome call_command(CommandContext& context) {
  // Checked before the credential, so it is reported even when nobody is signed in.
  if (context.words.empty()) {
    return std::unexpected(
        "Name the tool to run, such as: velnor call search_records --query smith");
  }
  auto client = open_service_client(context.transport, context.system);
  if (!client) return std::unexpected(std::move(client.error()));
  return run_tool(*client, context.options, context.words.front(), context.words.subspan(1));
}

}  // namespace velnor
