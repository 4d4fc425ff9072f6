#pragma once

#include <string>
#include <vector>

namespace velnor {

// The command-line words after the program's name, as UTF-8. Windows gives them as UTF-16; a word
// that is not well-formed UTF-16 becomes text that is not UTF-8 either, and is refused where every
// word is checked.
std::vector<std::string> command_line_words();

}  // namespace velnor
