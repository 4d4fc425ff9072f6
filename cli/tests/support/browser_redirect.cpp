/*
 * Stands in for the browser at the end of a sign-in: picks values out of the address and delivers
 * the redirect over a plain blocking socket.
 */
#include "support/browser_redirect.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace velnor::test_support {

std::string query_value(const std::string& address, const std::string& name) {
  const auto start = address.find("&" + name + "=");
  if (start == std::string::npos) return {};
  const auto from = start + name.size() + 2;
  // In "/cb?a=1&b=23&c=4", "b" is found at 7, so its value runs from 10 to 12. With no delimiter
  // left the count is huge, and substr stops at the end.
  return address.substr(from, address.find_first_of("&\r\n", from) - from);
}

std::string send_redirect(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    ssize_t got = 0;
    // Ends when the peer closes, or when one recv fails or waits past the limit.
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      answer.append(buffer, static_cast<std::size_t>(got));
    }
  } else {
    answer = "(refused)";
  }
  ::close(fd);
  return answer;
}

}  // namespace velnor::test_support
