#include "support/listener_client.hpp"

#include "lib/socket_ops.hpp"

// The test client connects as a browser would, with the system's own calls.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <stdexcept>

namespace desktopauth::test_support {

using namespace std::chrono_literals;

WaitLimits quick_limits() {
  WaitLimits limits;
  limits.deadline = 20s;
  limits.receive_timeout = 300ms;
  limits.connection_limit = 1s;
  limits.poll_interval = 10ms;
  return limits;
}

OwnedSocket connect_to(std::uint16_t port) {
  OwnedSocket socket(open_stream_socket());
  if (!socket.is_open()) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return OwnedSocket();
  }
  return socket;
}

bool send_text(const OwnedSocket& socket, std::string_view text) {
  while (!text.empty()) {
    const long sent = send_some(socket.get(), text.data(), text.size());
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string read_to_end(const OwnedSocket& socket, std::chrono::milliseconds limit) {
  std::string received;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    PollEntry ready{.socket = socket.get()};
    if (poll_sockets(&ready, 1, 50ms) <= 0) continue;
    char buffer[4096];
    const long got = receive_some(socket.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

std::string round_trip(std::uint16_t port, std::string_view request) {
  const OwnedSocket socket = connect_to(port);
  if (!socket.is_open()) return "(refused)";
  send_text(socket, request);
  return read_to_end(socket);
}

std::string browser_request(std::string_view target) {
  return "GET " + std::string(target) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n";
}

bool port_refuses(std::uint16_t port) {
  return !connect_to(port).is_open();
}

Waiting::Waiting(std::string_view expected_state, WaitLimits limits) : state(expected_state) {
  if (!library.ready()) throw std::runtime_error("no socket library");
  auto started = start_listener();
  if (!started) throw std::runtime_error(started.error());
  port = started->port();
  result = std::async(std::launch::async, [this, limits, listener = std::move(*started)]() mutable {
    return wait_for_code(std::move(listener), state, stop, limits);
  });
}

}  // namespace desktopauth::test_support
