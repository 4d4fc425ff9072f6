#pragma once

#include "handle/owned.hpp"

#include <cstdint>
#include <utility>

namespace desktopauth {

// A socket as the system knows it, as the same integer type on every system: a file descriptor on
// POSIX systems, a SOCKET handle on Windows (whose INVALID_SOCKET, every bit set, reads as -1
// here). Only the platform folders hand it to the system.
using NativeSocket = std::intptr_t;
inline constexpr NativeSocket invalid_socket = -1;

void close_socket(NativeSocket socket);

struct SocketTraits {
  using Native = NativeSocket;
  static constexpr Native invalid = invalid_socket;
  static void close(Native socket) { close_socket(socket); }
};

// Owns one socket and closes it when it goes away, so that no path out of the listener can leave a
// socket open.
using OwnedSocket = handle::Owned<SocketTraits>;

// Windows sockets work only between a start and a clean-up of the socket library; this holds one
// such start for as long as it lives (starts are counted, so several may be held at once). On
// other systems there is nothing to start and it is always ready.
class SocketLibrary {
 public:
  SocketLibrary();
  ~SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;
  SocketLibrary(SocketLibrary&& other) noexcept : started_(std::exchange(other.started_, false)) {}
  SocketLibrary& operator=(SocketLibrary&& other) noexcept {
    if (this != &other) {
      release();
      started_ = std::exchange(other.started_, false);
    }
    return *this;
  }

  [[nodiscard]] bool ready() const { return started_; }

 private:
  void release();
  bool started_ = false;
};

}  // namespace desktopauth
