#pragma once

#include "main/options.hpp"
#include "system/debug_log.hpp"
#include "system/environment.hpp"

#include <string>

namespace velnor {

// The server address a run talks to: --server, else a non-empty VELNOR_SERVER, else the built-in
// one.
std::string choose_server(const GlobalOptions& options, const Environment& env);

// Which server the run talks to (the transport's trimmed address) and where that choice came from,
// for the debug lines.
void report_server(const DebugLog& debug, const GlobalOptions& options, const Environment& env,
                   const std::string& server);

}  // namespace velnor
