// The listener's socket calls that read the same on every system: binding to the loopback address
// and taking a connection. The system's socket headers and what differs in them come from its
// socket_api.hpp (posix/ or windows/).
#include "lib/socket_ops.hpp"
#include "socket_api.hpp"

namespace desktopauth {

std::optional<std::uint16_t> listen_on_loopback(NativeSocket socket) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket, 128) != 0) {
    return std::nullopt;
  }
  sockaddr_in bound{};
  SocketLength length = sizeof bound;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      bound.sin_family != AF_INET) {
    return std::nullopt;
  }
  return ntohs(bound.sin_port);
}

NativeSocket take_connection(NativeSocket listening, bool& from_ip) {
  sockaddr_storage peer{};
  const NativeSocket connection = accept_connection(listening, peer);
  from_ip = peer.ss_family == AF_INET || peer.ss_family == AF_INET6;
  return connection;
}

}  // namespace desktopauth
