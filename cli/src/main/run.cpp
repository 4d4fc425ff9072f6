#include "main/run.hpp"

#include "client/oauth.hpp"
#include "client/transport_debug.hpp"
#include "main/complete_command.hpp"
#include "main/completion.hpp"
#include "main/help_text.hpp"
#include "main/login.hpp"
#include "main/logout_command.hpp"
#include "main/run_tool.hpp"
#include "main/shortcuts.hpp"
#include "main/tool_help_command.hpp"
#include "main/tools_command.hpp"
#include "main/use_command.hpp"
#include "system/product.hpp"

#include <array>
#include <string_view>

#ifndef VELNOR_DEFAULT_SERVER
#error "VELNOR_DEFAULT_SERVER must name the built-in server address"
#endif

namespace velnor {
namespace {

Outcome print_help(CommandContext& context) {
  context.system.console.out(std::string(help_text) + "\n");
  return 0;
}

Outcome print_version(CommandContext& context) {
  if (context.system.debug.enabled()) context.system.debug.line(libraries_for_debug());
  context.system.console.out("velnor " + std::string(product_version) + "\n");
  return 0;
}

Outcome unknown_command(std::string_view word) {
  return std::unexpected("velnor has no command called " + std::string(word) +
                         ". See them with: velnor help");
}

Outcome help_or_flag_help(CommandContext& context, std::string_view word) {
  if (!context.words.empty()) return unknown_command(word);
  return print_help(context);
}

struct CommandEntry {
  std::string_view word;
  Outcome (*perform)(CommandContext&);
};

const std::array commands = {
    CommandEntry{"-h", [](CommandContext& c) { return help_or_flag_help(c, "-h"); }},
    CommandEntry{"--help", [](CommandContext& c) { return help_or_flag_help(c, "--help"); }},
    CommandEntry{
        "help",
        [](CommandContext& c) { return c.words.empty() ? print_help(c) : tool_help_command(c); }},
    CommandEntry{"-V", print_version},
    CommandEntry{"--version", print_version},
    CommandEntry{"version", print_version},
    CommandEntry{"tools", tools_command},
    CommandEntry{"use", use_command},
    CommandEntry{"logout", logout_command},
    CommandEntry{"login", login_command},
    CommandEntry{"call", call_command},
};

// Which server the run talks to and where that choice came from, for the debug lines.
void report_server(const DebugLog& debug, const GlobalOptions& options, const Environment& env,
                   const Transport& transport) {
  if (!debug.enabled()) return;
  const char* source = options.server                                 ? "from --server"
                       : nonempty_text_variable(env, "VELNOR_SERVER") ? "from VELNOR_SERVER"
                                                                      : "built in";
  debug.line("server " + address_for_debug(transport.server()) + " (" + source + "), endpoint " +
             address_for_debug(transport.server() + std::string(mcp_path)));
}

}  // namespace

std::string choose_server(const GlobalOptions& options, const Environment& env) {
  if (options.server) return *options.server;
  if (auto from_env = nonempty_text_variable(env, "VELNOR_SERVER")) return *from_env;
  return VELNOR_DEFAULT_SERVER;
}

std::vector<std::string_view> command_table_words() {
  std::vector<std::string_view> words;
  for (const auto& command : commands)
    words.push_back(command.word);
  for (const Shortcut& shortcut : SHORTCUTS)
    words.push_back(shortcut.command);
  return words;
}

Outcome run(std::span<const std::string> words, System& system) {
  // The words after it are a line someone is typing, not this run's options: a last word such as
  // "--server" is what is being completed, not an option without its value.
  if (!words.empty() && words.front() == complete_word) {
    return complete_command(words.subspan(1), system);
  }
  auto scanned = scan_options(words);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const GlobalOptions& options = scanned->options;
  const std::vector<std::string>& command_words = scanned->command_words;

  Transport transport(choose_server(options, system.env), system.env);
  report_server(system.debug, options, system.env, transport);
  transport.set_debug_log(system.debug);
  CommandContext context{system, transport, options, std::span<const std::string>{}};
  if (command_words.empty()) return print_help(context);

  const std::string_view first = command_words.front();
  context.words = std::span<const std::string>(command_words).subspan(1);
  for (const auto& command : commands) {
    if (command.word == first) return command.perform(context);
  }
  // The nine shortcuts come from their own table, so that a new row needs no second entry here.
  for (const Shortcut& shortcut : SHORTCUTS) {
    if (shortcut.command == first) return shortcut_command(context, shortcut);
  }
  return unknown_command(first);
}

}  // namespace velnor
