#include "system/standard_input.hpp"

#include "system/posix/input_wait.hpp"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

namespace velnor {
namespace {

using Clock = std::chrono::steady_clock;

// A job in the background that reads its terminal is stopped until it is brought back, so only
// the foreground job reads.
bool in_foreground() {
  return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

}  // namespace

bool StandardInput::is_terminal() const {
  return ::isatty(STDIN_FILENO) == 1 && in_foreground();
}

void StandardInput::discard_unread() {
  // A job in the background that flushes its terminal is stopped, as one that reads it is.
  if (is_terminal()) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

std::optional<TypedLine> StandardInput::wait_for_line(std::chrono::milliseconds wait) {
  if (auto line = lines_.take()) return line;
  const auto end = Clock::now() + wait;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= std::chrono::milliseconds{0}) return std::nullopt;
    if (ended_ || !in_foreground()) {
      std::this_thread::sleep_for(left);
      return std::nullopt;
    }
    const int count = wait_until_readable(STDIN_FILENO, left);
    if (count == 0) return std::nullopt;
    if (count < 0) {
      if (errno != EINTR) ended_ = true;
      continue;
    }
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The end of the input (Ctrl+D on an empty line) or a terminal that has gone away: from now
    // on there is nothing to read, and reading again would only find the same.
    if (got <= 0) {
      ended_ = true;
      continue;
    }
    lines_.add({buffer.data(), static_cast<std::size_t>(got)});
    if (auto line = lines_.take()) return line;
  }
}

}  // namespace velnor
