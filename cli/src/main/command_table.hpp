#pragma once

#include "main/command.hpp"

#include <string_view>
#include <vector>

namespace velnor {

// Performs the command that `word` names with the context's words: a command of the table, or a
// shortcut, which runs one tool; the "no command called" failure for any other word.
Outcome perform_command(std::string_view word, CommandContext& context);

// Every command word the dispatch knows, the shortcuts' included, in the order it tries them.
std::vector<std::string_view> command_table_words();

}  // namespace velnor
