#pragma once

// What the standard streams hold between two calls, on POSIX systems: nothing. A terminal's bytes
// are read and written as they are. Windows' form, which holds console text, is
// windows/console_carry.hpp; the build puts this system's folder on the include path.

namespace velnor {

struct StandardInputCarry {};
struct StandardStreamCarry {};

}  // namespace velnor
