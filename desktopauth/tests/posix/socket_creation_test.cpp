// Every socket the listener makes, listening or accepted, is closed when a program is started, so
// that the browser never keeps the callback port open. Run against the form the system builds, and
// (desktopauth_portable_socket_tests) against the form of systems without SOCK_CLOEXEC and accept4.
#include "lib/posix/socket_system_calls.hpp"
#include "lib/socket_ops.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace desktopauth {
namespace {

bool closed_on_exec(NativeSocket socket) {
  const int flags = ::fcntl(socket, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

struct Closer {
  NativeSocket socket;
  ~Closer() {
    if (socket != invalid_socket) ::close(socket);
  }
};

TEST(SocketCreation, ListeningAndAcceptedSocketsAreClosedOnExec) {
  const Closer listening{open_stream_socket()};
  ASSERT_NE(listening.socket, invalid_socket) << std::strerror(errno);
  EXPECT_TRUE(closed_on_exec(listening.socket));

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listening.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  ASSERT_EQ(::listen(listening.socket, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listening.socket, reinterpret_cast<sockaddr*>(&address), &length), 0);

  const Closer client{::socket(AF_INET, SOCK_STREAM, 0)};
  ASSERT_EQ(::connect(client.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  sockaddr_storage peer{};
  const Closer accepted{accept_connection(listening.socket, peer)};
  ASSERT_NE(accepted.socket, invalid_socket) << std::strerror(errno);
  EXPECT_TRUE(closed_on_exec(accepted.socket));
  EXPECT_EQ(peer.ss_family, AF_INET);
}

TEST(SocketCreation, AFailedAcceptGivesInvalidSocketAndItsCause) {
  sockaddr_storage peer{};
  errno = 0;
  EXPECT_EQ(accept_connection(-1, peer), invalid_socket);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace desktopauth
