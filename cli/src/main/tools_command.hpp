#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor tools [word]: the service's tools, narrowed by the first word when there is one.
Outcome tools_command(CommandContext& context);

}  // namespace velnor
