#include "system/posix/input_wait.hpp"

#include <poll.h>

#include <cerrno>

namespace velnor {

int wait_until_readable(int descriptor, std::chrono::milliseconds wait) {
  // poll passes over a negative descriptor and would only wait out the time.
  if (descriptor < 0) {
    errno = EBADF;
    return -1;
  }
  pollfd ready{descriptor, POLLIN, 0};
  const int count = ::poll(&ready, 1, static_cast<int>(wait.count()));
  if (count <= 0) return count;
  // Not a descriptor that can be waited on: a read would tell nothing more.
  if ((ready.revents & POLLNVAL) != 0) {
    errno = EBADF;
    return -1;
  }
  return 1;
}

}  // namespace velnor
