#pragma once

#include "main/command.hpp"

#include <span>
#include <string>

namespace velnor {

// velnor __complete <words...>: prints what may stand in place of the last word, one a line, for a
// shell's completion script. It always ends with status 0 and never writes to standard error:
// whatever goes wrong (nobody signed in, no connection, a renewal the keychain would not keep)
// only leaves fewer candidates. It reads the keychain and asks for the catalogue, nothing more: it
// never signs in or opens a browser.
Outcome complete_command(std::span<const std::string> typed, System& system);

}  // namespace velnor
