#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor help <tool>: one tool explained. Called only with at least one word; further words are
// ignored.
Outcome tool_help_command(CommandContext& context);

}  // namespace velnor
