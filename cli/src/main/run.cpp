#include "main/run.hpp"

#include "main/command_table.hpp"
#include "main/complete_command.hpp"
#include "main/completion.hpp"
#include "main/help_command.hpp"
#include "main/server_choice.hpp"

#include <string_view>

namespace velnor {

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
  report_server(system.debug, options, system.env, transport.server());
  transport.set_debug_log(system.debug);
  transport.set_input_files(system.files);
  CommandContext context{system, transport, options, std::span<const std::string>{}};
  // No command word at all prints the help text, as "help" does.
  if (command_words.empty()) return help_command(context);
  context.words = std::span<const std::string>(command_words).subspan(1);
  return perform_command(command_words.front(), context);
}

}  // namespace velnor
