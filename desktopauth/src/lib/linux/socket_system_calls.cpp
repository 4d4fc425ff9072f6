// Linux makes a socket close-on-exec in the same call that creates it, and keeps a send from
// raising SIGPIPE with a flag of the send itself.
#include "lib/posix/socket_system_calls.hpp"
#include "lib/socket_ops.hpp"

#include <cerrno>

namespace desktopauth {

NativeSocket open_stream_socket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

NativeSocket accept_connection(NativeSocket listening, sockaddr_storage& peer) {
  socklen_t length = sizeof peer;
  return ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
}

long send_some(NativeSocket socket, const char* data, std::size_t size) {
  // MSG_NOSIGNAL: a browser that has already gone away must not end the program with SIGPIPE.
  return ::send(socket, data, size, MSG_NOSIGNAL);
}

bool is_system_network_error(int error) {
  return error == ENONET;  // "machine is not on the network", which accept can report
}

}  // namespace desktopauth
