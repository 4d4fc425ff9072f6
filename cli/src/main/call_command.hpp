#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor call <tool> --name value ...: runs the tool the first word names with the flags after it.
Outcome call_command(CommandContext& context);

}  // namespace velnor
