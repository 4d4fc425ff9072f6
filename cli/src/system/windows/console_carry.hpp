#pragma once

// What the standard streams hold between two calls on Windows, where a console is read and written
// in UTF-16. POSIX systems' form, which holds nothing, is posix/console_carry.hpp; the build puts
// this system's folder on the include path.

#include <string>

namespace velnor {

struct StandardInputCarry {
  // The UTF-16 of a line read from the console, up to its line feed.
  std::u16string console_line;
};

struct StandardStreamCarry {
  // The start of a character cut off at the end of the last piece written to a console, held
  // until the rest arrives.
  std::string unfinished_character;
};

}  // namespace velnor
