// The form for POSIX systems without Linux's SOCK_CLOEXEC and accept4 (macOS): the socket is
// created, then marked close-on-exec. The program is single-threaded, so no program can be
// started between the two calls and inherit the socket.
#include "lib/posix/socket_system_calls.hpp"
#include "lib/socket_ops.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace desktopauth {
namespace {

// The socket itself when it could be marked, else closed and invalid_socket, with errno still
// telling why.
NativeSocket kept_from_started_programs(NativeSocket socket) {
  if (socket == invalid_socket) return socket;
  const int flags = ::fcntl(socket, F_GETFD);
  if (flags >= 0 && ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC) == 0) return socket;
  const int error = errno;
  ::close(socket);
  errno = error;
  return invalid_socket;
}

}  // namespace

NativeSocket open_stream_socket() {
  return kept_from_started_programs(::socket(AF_INET, SOCK_STREAM, 0));
}

NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer) {
  socklen_t length = sizeof peer;
  const NativeSocket connection =
      kept_from_started_programs(::accept(listening, reinterpret_cast<sockaddr*>(&peer), &length));
  // send has no MSG_NOSIGNAL here: the socket itself must not raise SIGPIPE towards a browser that
  // has gone away. (Linux, where this form is also built for its tests, has no SO_NOSIGPIPE: its
  // own form sends with MSG_NOSIGNAL.)
#ifdef SO_NOSIGPIPE
  if (connection != invalid_socket) {
    const int on = 1;
    ::setsockopt(connection, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
  }
#endif
  return connection;
}

long send_some(NativeSocket socket, const char* data, std::size_t size) {
  return ::send(socket, data, size, 0);  // accepted sockets carry SO_NOSIGPIPE
}

bool is_system_network_error(int /*error*/) {
  return false;  // macOS has no network error beyond those every POSIX system has
}

}  // namespace desktopauth
