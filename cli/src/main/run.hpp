#pragma once

#include "main/command.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// One whole run: scans the options, chooses the server, builds the transport and performs the
// command that the first command word names.
Outcome run(std::span<const std::string> words, System& system);

// The server address a run talks to: --server, else a non-empty VELNOR_SERVER, else the built-in
// one.
std::string choose_server(const GlobalOptions& options, const Environment& env);

// Every command word the dispatch knows, the shortcuts' included, in the order it tries them.
std::vector<std::string_view> command_table_words();

// What a failure ends the process with after main has printed it.
inline constexpr int failure_status = 1;

}  // namespace velnor
