#pragma once

#include "main/command.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// One whole run: scans the options, chooses the server, builds the transport and performs the
// command that the first command word names.
Outcome run(std::span<const std::string> words, System& system);

// What a failure ends the process with after main has printed it.
inline constexpr int failure_status = 1;

}  // namespace velnor
