#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor use <company>: stores the company that later commands run in with the sign-in.
Outcome use_command(CommandContext& context);

}  // namespace velnor
