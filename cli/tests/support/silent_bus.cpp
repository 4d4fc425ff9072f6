/*
 * Opens a listening Unix socket in a temporary folder and then never answers on it. Depending on
 * the shape, a thread accepts connections and holds them open, or nothing accepts them at all.
 */
#include "support/silent_bus.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace velnor::test_support {

SilentBus::SilentBus(Shape shape) : path_((folder_.path() / "bus").string()) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 0) != 0) {
    return;
  }
  if (shape == Shape::never_accepts) return;
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      // The 50 ms limit lets the loop notice stopping_ when no client comes.
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) accepted_.push_back(connection);  // kept open, never read or written
    }
  });
}

SilentBus::~SilentBus() {
  stopping_ = true;
  // The thread fills accepted_ without a lock, so it must have ended before the list is walked.
  if (thread_.joinable()) thread_.join();
  for (const int connection : accepted_)
    ::close(connection);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace velnor::test_support
