#pragma once

#include "console_carry.hpp"

#include <string>
#include <string_view>

namespace velnor {

// Standard output or standard error as the system gives it to the program. On POSIX systems the
// bytes go to the descriptor as they are. On Windows they go to a file or pipe as they are too (no
// carriage return added), but to a console as UTF-16, so that any text shows right whatever the
// console's code page.
class StandardStream {
 public:
  enum class Which { output, error };
  explicit StandardStream(Which which) : which_(which) {}

  // Whether the stream is a terminal (a console on Windows) rather than a file or a pipe.
  [[nodiscard]] bool is_terminal() const;

  // Gives 0, or the error (an errno value) that stopped the write.
  int write(std::string_view text);

 private:
  Which which_;
  // Used only where the system holds something there (console_carry.hpp).
  [[no_unique_address, maybe_unused]] StandardStreamCarry carry_;
};

}  // namespace velnor
