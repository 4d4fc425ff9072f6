// What the loopback listener promises about its socket on POSIX systems: the address it binds to,
// a port free again once the wait ends, and no socket handed to a program started meanwhile.
#include "lib/loopback_listener.hpp"
#include "support/listener_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

extern char** environ;

namespace desktopauth {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr std::string_view posix_state = "c3RhdGUtb2YtdGhpcy1zaWduLWluLTE";

TEST(Listener, BindsToLoopbackOnAPortOfItsOwn) {
  auto first = start_listener();
  auto second = start_listener();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->port(), 0);
  EXPECT_NE(first->port(), second->port());
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(::getsockname(first->native_handle(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(Listener, ThePortIsFreeAgainOnceTheWaitEnds) {
  WaitLimits limits = quick_limits();
  limits.deadline = 200ms;
  Waiting waiting(posix_state, limits);
  EXPECT_FALSE(waiting.outcome().has_value());
  // Nothing holds the port any more: a new socket may bind to it.
  OwnedSocket again(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(waiting.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(again.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
}

TEST(Listener, AProgramStartedMeanwhileDoesNotKeepThePortOpen) {
  // The browser is started while the listener exists; it must not inherit the socket.
  WaitLimits limits = quick_limits();
  limits.deadline = 200ms;
  Waiting waiting(posix_state, limits);
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "3";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  EXPECT_TRUE(waiting.outcome().error().starts_with("Signing in took too long."));
  EXPECT_TRUE(port_refuses(waiting.port));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace desktopauth
