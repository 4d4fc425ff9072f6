/*
 * Dispatches the first command word to the function that performs it. perform_command tries the
 * fixed commands, then the shortcuts, and returns a failure message for any other word instead of
 * printing it. command_table_words walks the same two tables, so a new row in either reaches both
 * the dispatch and the list of words.
 */
#include "main/command_table.hpp"

#include "main/call_command.hpp"
#include "main/help_command.hpp"
#include "main/login_command.hpp"
#include "main/logout_command.hpp"
#include "main/shortcut_command.hpp"
#include "main/shortcuts.hpp"
#include "main/tools_command.hpp"
#include "main/use_command.hpp"
#include "main/version_command.hpp"

#include <array>
#include <string>

namespace velnor {
namespace {

Outcome unknown_command(std::string_view word) {
  return std::unexpected("velnor has no command called " + std::string(word) +
                         ". See them with: velnor help");
}

// "-h" and "--help" alone print the help text; with words after them they are words velnor does
// not know.
Outcome help_or_unknown(CommandContext& context, std::string_view word) {
  if (!context.words.empty()) return unknown_command(word);
  return help_command(context);
}

// The pointer is a plain function pointer, so a row takes a command function itself or a lambda
// that captures nothing.
struct CommandEntry {
  std::string_view word;
  Outcome (*perform)(CommandContext&);
};

// The two help options pass their own word along because the context holds only the words after
// it: "velnor -h tools" must fail naming "-h", not "tools".
const std::array commands = {
    CommandEntry{"-h", [](CommandContext& c) { return help_or_unknown(c, "-h"); }},
    CommandEntry{"--help", [](CommandContext& c) { return help_or_unknown(c, "--help"); }},
    CommandEntry{"help", help_command},
    CommandEntry{"-V", version_command},
    CommandEntry{"--version", version_command},
    CommandEntry{"version", version_command},
    CommandEntry{"tools", tools_command},
    CommandEntry{"use", use_command},
    CommandEntry{"logout", logout_command},
    CommandEntry{"login", login_command},
    CommandEntry{"call", call_command},
};

}  // namespace

Outcome perform_command(std::string_view word, CommandContext& context) {
  for (const auto& command : commands) {
    // The first match wins, so a shortcut with the same word as a row of commands would never run.
    if (command.word == word) return command.perform(context);
  }
  // The nine shortcuts come from their own table, so that a new row needs no second entry here.
  for (const Shortcut& shortcut : SHORTCUTS) {
    if (shortcut.command == word) return shortcut_command(context, shortcut);
  }
  return unknown_command(word);
}

std::vector<std::string_view> command_table_words() {
  std::vector<std::string_view> words;
  for (const auto& command : commands)
    words.push_back(command.word);
  for (const Shortcut& shortcut : SHORTCUTS)
    words.push_back(shortcut.command);
  return words;
}

}  // namespace velnor
