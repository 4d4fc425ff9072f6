/*
 * Drops the program name; with argc 0 the range is empty, not reversed.
 */
#include "system/command_line.hpp"

namespace velnor {

std::vector<std::string> command_line_words(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace velnor
