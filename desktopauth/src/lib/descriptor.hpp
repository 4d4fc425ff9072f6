#pragma once

#include <cstdint>
#include <utility>

namespace desktopauth {

// A socket as the system knows it: a file descriptor on POSIX systems, a SOCKET handle on Windows.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
inline constexpr NativeSocket invalid_socket = ~NativeSocket{0};
#else
using NativeSocket = int;
inline constexpr NativeSocket invalid_socket = -1;
#endif

void close_socket(NativeSocket socket);

// Owns one socket and closes it when it goes away, so that no path out of the listener can leave a
// socket open.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(NativeSocket fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, invalid_socket)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, invalid_socket);
    }
    return *this;
  }

  [[nodiscard]] NativeSocket get() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ != invalid_socket; }
  void reset() {
    if (is_open()) close_socket(fd_);
    fd_ = invalid_socket;
  }

 private:
  NativeSocket fd_ = invalid_socket;
};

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
