#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace velnor {

// One line the person typed (or pasted) at the terminal, its line ending removed. A line longer
// than the limit is not kept: only the fact that it was too long is.
struct TypedLine {
  std::string text;
  bool too_long = false;
};

// The longest line kept; as long as the loopback listener's longest request line.
inline constexpr std::size_t max_typed_line = 8192;

// Standard input when a person sits at it, behind an interface so that tests give their own.
class TerminalInput {
 public:
  virtual ~TerminalInput() = default;
  // Whether standard input is a terminal (a console on Windows) that this program may read now:
  // on POSIX systems a job in the background may not, and is stopped if it tries.
  [[nodiscard]] virtual bool is_terminal() const = 0;
  // Waits up to `wait` for the next whole line; nothing when none came in that time. Once the
  // input has ended, it only waits.
  virtual std::optional<TypedLine> wait_for_line(std::chrono::milliseconds wait) = 0;
  // Throws away what was typed and not read yet, a line or part of one, so that it never reaches
  // the program that reads the terminal next (the shell, which would run it and keep it in its
  // history). Does nothing when this program may not touch the terminal now.
  virtual void discard_unread() = 0;
};

}  // namespace velnor
