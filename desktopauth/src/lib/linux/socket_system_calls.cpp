// Linux makes a socket close-on-exec in the
// same call that creates it.
#include "lib/posix/socket_system_calls.hpp"
#include "lib/socket_ops.hpp"

namespace desktopauth {

NativeSocket open_stream_socket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer) {
  socklen_t length = sizeof peer;
  return ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
}

}  // namespace desktopauth
