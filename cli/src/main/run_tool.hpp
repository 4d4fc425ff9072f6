#pragma once

#include "client/service_client.hpp"
#include "main/command.hpp"
#include "main/options.hpp"

#include <span>
#include <string>
#include <string_view>

namespace velnor {

// Runs one tool of the catalogue: finds it, builds its arguments from the flag words (with the
// selected company when the tool takes one), checks the required ones, calls it and prints the
// result. Exactly "tools/list" then "tools/call"; nothing is called when a flag is wrong.
Outcome run_tool(ServiceClient& client, const GlobalOptions& options, std::string_view tool,
                 std::span<const std::string> flag_words);

}  // namespace velnor
