#include "system/posix/input_wait.hpp"

#include <sys/select.h>

#include <cerrno>

namespace velnor {

// select, not poll: macOS's poll does not wait on terminal devices. For standard input opened
// from /dev/tty (`velnor login </dev/tty`) it answers POLLNVAL at once, and the read that follows
// would block beyond the wait.
int wait_until_readable(int descriptor, std::chrono::milliseconds wait) {
  if (descriptor < 0 || descriptor >= FD_SETSIZE) {
    errno = EBADF;
    return -1;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(descriptor, &readable);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  timeval limit{};
  limit.tv_sec = static_cast<decltype(limit.tv_sec)>(seconds.count());
  limit.tv_usec = static_cast<decltype(limit.tv_usec)>(
      std::chrono::duration_cast<std::chrono::microseconds>(wait - seconds).count());
  const int count = ::select(descriptor + 1, &readable, nullptr, nullptr, &limit);
  if (count <= 0) return count;
  return FD_ISSET(descriptor, &readable) ? 1 : 0;
}

}  // namespace velnor
