#pragma once

#include "main/command.hpp"

namespace velnor {

// velnor login [--full] [--no-browser]: signs this computer in through the browser and keeps the
// sign-in in the keychain. Nothing is stored unless every step succeeds.
Outcome login_command(CommandContext& context);

}  // namespace velnor
