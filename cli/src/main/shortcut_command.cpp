#include "main/shortcut_command.hpp"

#include "client/service_client.hpp"
#include "main/run_tool.hpp"

namespace velnor {

Outcome shortcut_command(CommandContext& context, const Shortcut& shortcut) {
  // The words are checked before the credential, so a stray word is reported even when nobody is
  // signed in.
  auto flags = words_to_flags(shortcut, context.words);
  if (!flags) return std::unexpected(std::move(flags.error()));
  auto client = open_service_client(context.transport, context.system);
  if (!client) return std::unexpected(std::move(client.error()));
  return run_tool(*client, context.options, shortcut.tool, *flags);
}

}  // namespace velnor
