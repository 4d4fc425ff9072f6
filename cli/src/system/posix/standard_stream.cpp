/*
 * Writes text straight to the descriptor of standard output or standard error, with no buffer in
 * between, and tells whether that descriptor is a terminal.
 */
#include "system/standard_stream.hpp"

#include <unistd.h>
#include <cerrno>

namespace velnor {

bool StandardStream::is_terminal() const {
  return ::isatty(which_ == Which::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

int StandardStream::write(std::string_view text) {
  const int descriptor = which_ == Which::output ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace velnor
