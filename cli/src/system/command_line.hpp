#pragma once

#include <string>
#include <vector>

namespace velnor {

// The command-line words after the program's name, as UTF-8. On POSIX systems they are `argv` as
// it is (posix/command_line.cpp). Windows' narrow words are in the code page of the day, so there
// the wide ones, the words typed, are taken instead and `argv` is not read
// (windows/command_line.cpp); a word that is not well-formed UTF-16 becomes text that is not UTF-8
// either, and is refused where every word is checked.
std::vector<std::string> command_line_words(int argc, char** argv);

}  // namespace velnor
