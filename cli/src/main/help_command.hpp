#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor help [tool]: the help text without a word, needing no sign-in; the help of the tool the
// first word names with one (further words are ignored, as the table of commands says).
Outcome help_command(CommandContext& context);

}  // namespace velnor
