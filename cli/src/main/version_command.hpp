#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor version (also -V and --version): the version line; words after it are ignored.
Outcome version_command(CommandContext& context);

}  // namespace velnor
