#pragma once

#include "main/command.hpp"
#include "main/shortcuts.hpp"

namespace velnor {

// Runs one shortcut of SHORTCUTS with the command's words: its plain words fill the tool's listed
// parameters, its flags follow.
Outcome shortcut_command(CommandContext& context, const Shortcut& shortcut);

}  // namespace velnor
