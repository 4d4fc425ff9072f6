#include "system/console.hpp"

#include <unistd.h>
#include <cerrno>

namespace velnor {
namespace {

// Gives 0, or the error that stopped the write.
int write_all(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

void StandardConsole::out(std::string_view text) {
  if (output_error_ == 0) output_error_ = write_all(STDOUT_FILENO, text);
}
void StandardConsole::err(std::string_view text) {
  // Where standard error cannot be written, nothing is left to tell anyone.
  (void)write_all(STDERR_FILENO, text);
}

}  // namespace velnor
