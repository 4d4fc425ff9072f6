// The loopback listener over real Winsock sockets on 127.0.0.1: a client plays the browser and
// reads the listener's answers byte for byte.
#include "lib/answer_page.hpp"
#include "lib/loopback_listener.hpp"
#include "lib/socket_ops.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace desktopauth {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view state = "d2luZG93cy1zdGF0ZS1vZi1zaWduLWlu";

WaitLimits quick_limits() {
  WaitLimits limits;
  limits.deadline = 20s;
  limits.receive_timeout = 300ms;
  limits.connection_limit = 1s;
  limits.poll_interval = 10ms;
  return limits;
}

Descriptor connect_to(std::uint16_t port) {
  Descriptor socket(open_stream_socket());
  if (!socket.is_open()) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Descriptor();
  }
  return socket;
}

void send_text(const Descriptor& socket, std::string_view text) {
  while (!text.empty()) {
    const long sent = send_some(socket.get(), text.data(), text.size());
    if (sent <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Everything the listener writes before it closes the connection (or the time runs out).
std::string read_to_end(const Descriptor& socket, std::chrono::milliseconds limit = 10s) {
  std::string received;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    PollEntry ready{socket.get(), POLLIN, 0};
    if (poll_sockets(&ready, 1, 50ms) <= 0) continue;
    char buffer[4096];
    const long got = receive_some(socket.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

std::string round_trip(std::uint16_t port, std::string_view request) {
  const Descriptor socket = connect_to(port);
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

// A listener whose wait runs on its own thread while the test plays the browser. The test's own
// client sockets need the socket library too, so it holds a start of its own.
struct Waiting {
  explicit Waiting(WaitLimits limits = quick_limits()) {
    if (!library.ready()) throw std::runtime_error("no socket library");
    auto started = start_listener();
    if (!started) throw std::runtime_error(started.error());
    port = started->port();
    result =
        std::async(std::launch::async, [this, limits, listener = std::move(*started)]() mutable {
          return wait_for_code(std::move(listener), state, stop, limits);
        });
  }
  std::expected<std::string, std::string> outcome() { return result.get(); }

  SocketLibrary library;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::future<std::expected<std::string, std::string>> result;
};

const std::string signed_in_answer =
    http_answer(200, "You are signed in", "Go back to Velnor CLI. You can close this tab.");
const std::string not_found_answer = http_answer(404, "Not found", "");

TEST(WindowsListener, AFaviconGets404AndTheRedirectThenGets200WithTheCode) {
  Waiting waiting;
  EXPECT_EQ(round_trip(waiting.port, browser_request("/favicon.ico")), not_found_answer);
  EXPECT_EQ(round_trip(waiting.port, browser_request("/callback")), not_found_answer);
  EXPECT_EQ(round_trip(waiting.port, browser_request("/callback?state=" + std::string(state) +
                                                     "&code=Abc-123_z")),
            signed_in_answer);
  EXPECT_EQ(waiting.outcome(), "Abc-123_z");
  EXPECT_TRUE(port_refuses(waiting.port));
}

TEST(WindowsListener, AWrongStateOrABadCodeEndsTheWaitWith400) {
  const struct {
    std::string query;
    std::string message;
  } cases[] = {
      {"state=forged&code=abc",
       "This sign in was not started by this window of Velnor CLI. Start again from the app."},
      {"state=" + std::string(state) + "&code=a%2Fb",
       "The browser did not send a sign in code. Start again from the app."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Waiting waiting;
    EXPECT_EQ(round_trip(waiting.port, browser_request("/callback?" + c.query)),
              http_answer(400, "This sign in did not finish", c.message));
    EXPECT_EQ(waiting.outcome(), std::unexpected(c.message));
    EXPECT_TRUE(port_refuses(waiting.port));
  }
}

TEST(WindowsListener, ASilentClientIsDroppedUnansweredAndTheWaitGoesOn) {
  Waiting waiting;
  const Descriptor silent = connect_to(waiting.port);
  ASSERT_TRUE(silent.is_open());
  // The redirect queues behind the silent connection and is served once that one is dropped.
  auto redirect = std::async(std::launch::async, [&] {
    return round_trip(waiting.port,
                      browser_request("/callback?state=" + std::string(state) + "&code=c"));
  });
  EXPECT_EQ(read_to_end(silent), "");
  EXPECT_EQ(redirect.get(), signed_in_answer);
  EXPECT_EQ(waiting.outcome(), "c");
}

TEST(WindowsListener, TheDeadlineAndTheStopFlagEndTheWaitAndFreeThePort) {
  WaitLimits limits = quick_limits();
  limits.deadline = 200ms;
  Waiting timed(limits);
  EXPECT_EQ(timed.outcome(),
            std::unexpected("Signing in took too long. Press Sign in to try again."));
  EXPECT_TRUE(port_refuses(timed.port));

  limits.deadline = 60s;
  Waiting stopped(limits);
  std::this_thread::sleep_for(50ms);
  stopped.stop = true;
  EXPECT_EQ(stopped.outcome(), std::unexpected(std::string()));
  EXPECT_TRUE(port_refuses(stopped.port));
}

}  // namespace
}  // namespace desktopauth
