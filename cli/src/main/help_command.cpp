/*
 * Prints the general help text with its final line break, or hands over to tool_help_command when
 * a word follows.
 */
#include "main/help_command.hpp"

#include "main/help_text.hpp"
#include "main/tool_help_command.hpp"

#include <string>

namespace velnor {

Outcome help_command(CommandContext& context) {
  if (!context.words.empty()) return tool_help_command(context);
  context.system.console.out(std::string(help_text) + "\n");
  return 0;
}

}  // namespace velnor
