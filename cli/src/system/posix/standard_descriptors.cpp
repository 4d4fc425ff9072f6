#include "system/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace velnor {

bool fill_closed_standard_streams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The null device opened the wrong way round: reading standard input or writing the output
    // fails with "bad file descriptor", just as it would on the closed stream. It is a standard
    // stream like any other, so it stays open in programs started from here.
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened == descriptor) continue;
    // Every lower number is in use by now, so the one opened is this one unless opening failed.
    if (opened >= 0) ::close(opened);
    return false;
  }
  return true;
}

void let_closed_pipes_fail_writes() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace velnor
