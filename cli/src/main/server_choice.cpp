#include "main/server_choice.hpp"

#include "client/oauth.hpp"
#include "client/transport_debug.hpp"

#ifndef VELNOR_DEFAULT_SERVER
#error "VELNOR_DEFAULT_SERVER must name the built-in server address"
#endif

namespace velnor {

std::string choose_server(const GlobalOptions& options, const Environment& env) {
  if (options.server) return *options.server;
  if (auto from_env = nonempty_text_variable(env, "VELNOR_SERVER")) return *from_env;
  return VELNOR_DEFAULT_SERVER;
}

void report_server(const DebugLog& debug, const GlobalOptions& options, const Environment& env,
                   const std::string& server) {
  if (!debug.enabled()) return;
  const char* source = options.server                                 ? "from --server"
                       : nonempty_text_variable(env, "VELNOR_SERVER") ? "from VELNOR_SERVER"
                                                                      : "built in";
  debug.line("server " + address_for_debug(server) + " (" + source + "), endpoint " +
             address_for_debug(server + std::string(mcp_path)));
}

}  // namespace velnor
