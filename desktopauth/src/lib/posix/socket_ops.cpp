// The listener's sockets on POSIX systems (binding and accepting read the same as on Windows, and
// are in lib/loopback_socket.cpp). The calls in which POSIX systems differ (making a socket,
// sending without SIGPIPE, a network error of one system's own) are in linux/ and
// macos/socket_system_calls.cpp.
#include "lib/socket_ops.hpp"
#include "lib/posix/socket_system_calls.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace desktopauth {

void close_socket(NativeSocket socket) {
  ::close(socket);
}

SocketLibrary::SocketLibrary() : started_(true) {}

void SocketLibrary::release() {
  started_ = false;
}

bool set_blocking(NativeSocket socket, bool blocking) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, wanted) == 0;
}

bool set_receive_timeout(NativeSocket socket, std::chrono::milliseconds timeout) {
  timeout = std::max(timeout, std::chrono::milliseconds{1});
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

int poll_sockets(PollEntry* entries, std::size_t count, std::chrono::milliseconds timeout) {
  std::array<pollfd, max_polled_sockets> polled{};
  if (count > polled.size()) {
    errno = EINVAL;
    return -1;
  }
  for (std::size_t i = 0; i < count; ++i)
    polled[i] = {static_cast<int>(entries[i].socket), POLLIN, 0};
  const int ready =
      ::poll(polled.data(), static_cast<nfds_t>(count), static_cast<int>(timeout.count()));
  for (std::size_t i = 0; i < count; ++i)
    entries[i].readable = ready > 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return ready;
}

long receive_some(NativeSocket socket, char* buffer, std::size_t size) {
  return ::recv(socket, buffer, size, 0);
}

void shutdown_sending(NativeSocket socket) {
  ::shutdown(socket, SHUT_WR);
}

int last_socket_error() {
  return errno;
}
bool is_interrupted(int error) {
  return error == EINTR;
}
bool is_would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}
bool is_shut_down(int error) {
  return error == ESHUTDOWN;
}

// A signal, a client that gave up before it was taken, or a network error already pending on the
// new connection (which Linux reports through accept). Like a connection that breaks while being
// read, they end only that connection, not the sign-in.
bool is_connection_error_to_skip(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return is_system_network_error(error);
  }
}

SocketLibrary::~SocketLibrary() {
  release();
}

}  // namespace desktopauth
