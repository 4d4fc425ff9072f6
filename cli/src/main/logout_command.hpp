#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor logout: forgets this computer's sign-in for the server address.
Outcome logout_command(CommandContext& context);

}  // namespace velnor
