#pragma once

#include <chrono>

namespace velnor {

// Waits at most `wait` for the descriptor to have something to read, or its end. 1 when a read
// would not block, 0 when the wait ran out, -1 when the descriptor cannot be waited on (errno
// says why). Each system has its own way: poll on Linux (linux/), select on macOS, whose poll
// answers POLLNVAL for a terminal device such as /dev/tty (macos/input_wait.cpp).
int wait_until_readable(int descriptor, std::chrono::milliseconds wait);

}  // namespace velnor
