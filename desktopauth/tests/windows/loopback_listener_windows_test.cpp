// The loopback listener over real Winsock sockets on 127.0.0.1: a client plays the browser and
// reads the listener's answers byte for byte.
#include "lib/answer_page.hpp"
#include "lib/loopback_listener.hpp"
#include "lib/socket_ops.hpp"
#include "support/listener_client.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace desktopauth {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr std::string_view state = "d2luZG93cy1zdGF0ZS1vZi1zaWduLWlu";

const std::string signed_in_answer =
    http_answer(200, "You are signed in", "Go back to Velnor CLI. You can close this tab.");
const std::string not_found_answer = http_answer(404, "Not found", "");

TEST(WindowsListener, AFaviconGets404AndTheRedirectThenGets200WithTheCode) {
  Waiting waiting(state);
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
    Waiting waiting(state);
    EXPECT_EQ(round_trip(waiting.port, browser_request("/callback?" + c.query)),
              http_answer(400, "This sign in did not finish", c.message));
    EXPECT_EQ(waiting.outcome(), std::unexpected(c.message));
    EXPECT_TRUE(port_refuses(waiting.port));
  }
}

TEST(WindowsListener, ASilentClientIsDroppedUnansweredAndTheWaitGoesOn) {
  Waiting waiting(state);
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
  Waiting timed(state, limits);
  EXPECT_EQ(timed.outcome(),
            std::unexpected("Signing in took too long. Press Sign in to try again."));
  EXPECT_TRUE(port_refuses(timed.port));

  limits.deadline = 60s;
  Waiting stopped(state, limits);
  std::this_thread::sleep_for(50ms);
  stopped.stop = true;
  EXPECT_EQ(stopped.outcome(), std::unexpected(std::string()));
  EXPECT_TRUE(port_refuses(stopped.port));
}

}  // namespace
}  // namespace desktopauth
