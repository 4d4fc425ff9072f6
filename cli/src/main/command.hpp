#pragma once

#include "client/transport.hpp"
#include "main/options.hpp"
#include "system/system.hpp"

#include <expected>
#include <span>
#include <string>

namespace velnor {

// An exit status (0, or 1 for a tool result that reports an error) or a finished message for the
// user, which only main prints.
using Outcome = std::expected<int, std::string>;

// What every command is given: the outside world, the run's transport, the global options and the
// command's own words (the command words after the first one).
struct CommandContext {
  System& system;
  Transport& transport;
  const GlobalOptions& options;
  std::span<const std::string> words;
};

}  // namespace velnor
