#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor tools [word]: the service's tools, narrowed by the first word when there is one.
Outcome tools_command(CommandContext& context);

// velnor help <tool>: one tool explained. Called only with at least one word; further words are
// ignored.
Outcome tool_help_command(CommandContext& context);

}  // namespace velnor
