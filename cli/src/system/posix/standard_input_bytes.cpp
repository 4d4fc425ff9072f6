/*
 * Reads standard input to its end into one string and gives back either the whole of it or a
 * failure, never the part read so far.
 */
#include "system/input_files.hpp"

#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace velnor {

std::expected<std::string, InputReadFailure> read_standard_input_bytes(std::size_t max_bytes) {
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(InputReadFailure{InputReadFailure::Kind::unreadable,
                                              std::generic_category().message(errno)});
    }
    if (count == 0) return content;
    // Tested before the append, so content never grows past the limit; input of exactly max_bytes
    // still passes.
    if (content.size() + static_cast<std::size_t>(count) > max_bytes) {
      return std::unexpected(InputReadFailure{InputReadFailure::Kind::too_large, {}});
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace velnor
