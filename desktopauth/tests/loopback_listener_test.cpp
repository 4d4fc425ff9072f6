// The loopback listener over real sockets on 127.0.0.1, on every system (the Windows build runs
// this file under Wine): a client plays the browser and reads the listener's answers byte for byte.
#include "lib/loopback_listener.hpp"
#include "lib/answer_page.hpp"
#include "support/listener_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace desktopauth {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr std::string_view state = "c3RhdGUtb2YtdGhpcy1zaWduLWluLTE";

const std::string signed_in_answer =
    http_answer(200, "You are signed in", "Go back to Velnor CLI. You can close this tab.");
const std::string not_found_answer = http_answer(404, "Not found", "");

TEST(Listener, OtherPathsAndMethodsGet404AndTheWaitGoesOn) {
  Waiting waiting(state);
  EXPECT_EQ(round_trip(waiting.port, browser_request("/favicon.ico")), not_found_answer);
  EXPECT_EQ(round_trip(waiting.port, browser_request("/callback")), not_found_answer);
  EXPECT_EQ(round_trip(waiting.port, "POST /callback?state=" + std::string(state) +
                                         "&code=abc HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
            not_found_answer);
  EXPECT_EQ(round_trip(waiting.port, "\r\n"), not_found_answer);
  EXPECT_EQ(round_trip(waiting.port, browser_request("/callback?state=" + std::string(state) +
                                                     "&code=Abc-123_z")),
            signed_in_answer);
  EXPECT_EQ(waiting.outcome(), "Abc-123_z");
  EXPECT_TRUE(port_refuses(waiting.port));
}

TEST(Listener, AWrongStateEndsTheWaitWith400) {
  Waiting waiting(state);
  const std::string message =
      "This sign in was not started by this window of Velnor CLI. Start again from the app.";
  EXPECT_EQ(round_trip(waiting.port, browser_request("/callback?state=forged&code=abc")),
            http_answer(400, "This sign in did not finish", message));
  EXPECT_EQ(waiting.outcome(), std::unexpected(message));
  // The first redirect decided: a later right one finds nobody listening.
  EXPECT_TRUE(port_refuses(waiting.port));
}

TEST(Listener, ABadCodeEndsTheWaitWith400) {
  Waiting waiting(state);
  const std::string message = "The browser did not send a sign in code. Start again from the app.";
  EXPECT_EQ(round_trip(waiting.port,
                       browser_request("/callback?state=" + std::string(state) + "&code=a%2Fb")),
            http_answer(400, "This sign in did not finish", message));
  EXPECT_EQ(waiting.outcome(), std::unexpected(message));
}

TEST(Listener, ASilentClientIsDroppedUnansweredAndTheWaitGoesOn) {
  Waiting waiting(state);
  const OwnedSocket silent = connect_to(waiting.port);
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

TEST(Listener, ATricklingClientCannotHoldTheListenerPastItsLimit) {
  // The whole wait is shorter than the trickle: without a limit per connection the redirect
  // behind it would never be served.
  WaitLimits limits = quick_limits();
  limits.deadline = 4s;
  Waiting waiting(state, limits);
  const OwnedSocket trickling = connect_to(waiting.port);
  ASSERT_TRUE(trickling.is_open());
  std::atomic<bool> done{false};
  // The redirect connects once the trickle is under way: its connection is then queued behind the
  // trickling one (which connected first), and the listener is busy with a client that sends.
  std::promise<void> trickle_started;
  std::thread trickle([&] {
    const auto end = std::chrono::steady_clock::now() + 8s;
    send_text(trickling, "GET /callback?");
    trickle_started.set_value();
    while (!done && std::chrono::steady_clock::now() < end) {
      send_text(trickling, "a");  // each byte well within the receive time-out
      std::this_thread::sleep_for(100ms);
    }
  });
  trickle_started.get_future().wait();
  const std::string answer = round_trip(
      waiting.port, browser_request("/callback?state=" + std::string(state) + "&code=c"));
  done = true;
  trickle.join();
  EXPECT_EQ(answer, signed_in_answer);
  EXPECT_EQ(waiting.outcome(), "c");
}

TEST(Listener, ALineFarTooLongIsDroppedWithoutWaitingForMore) {
  // Time-outs far longer than the test may take: the drop must come from the length alone.
  WaitLimits limits = quick_limits();
  limits.receive_timeout = 60s;
  limits.connection_limit = 60s;
  Waiting waiting(state, limits);
  {
    const OwnedSocket flooding = connect_to(waiting.port);
    ASSERT_TRUE(flooding.is_open());
    send_text(flooding, "GET /callback?state=" + std::string(state) +
                            "&code=" + std::string(max_request_line, 'a'));
    // The connection stays open from this side; the listener closes it without an answer.
    EXPECT_EQ(read_to_end(flooding, 5s), "");
  }
  // A line of exactly the limit, line feed included, is still read; one byte more is not.
  const std::string head = "GET /callback?state=" + std::string(state) + "&code=c&pad=";
  const std::string tail = " HTTP/1.1\r\n";
  const std::string too_long =
      head + std::string(max_request_line + 1 - head.size() - tail.size(), 'p') + tail;
  EXPECT_EQ(round_trip(waiting.port, too_long), "");
  const std::string longest =
      head + std::string(max_request_line - head.size() - tail.size(), 'p') + tail;
  ASSERT_EQ(longest.size(), max_request_line);
  EXPECT_EQ(round_trip(waiting.port, longest), signed_in_answer);
  EXPECT_EQ(waiting.outcome(), "c");
}

TEST(Listener, ALineThatIsNotUtf8IsDroppedUnanswered) {
  Waiting waiting(state);
  EXPECT_EQ(round_trip(waiting.port, browser_request("/callback?state=\xff&code=abc")), "");
  EXPECT_EQ(round_trip(waiting.port,
                       browser_request("/callback?state=" + std::string(state) + "&code=c")),
            signed_in_answer);
  EXPECT_EQ(waiting.outcome(), "c");
}

TEST(Listener, TheDeadlineEndsTheWaitAndFreesThePort) {
  WaitLimits limits = quick_limits();
  limits.deadline = 200ms;
  Waiting waiting(state, limits);
  EXPECT_EQ(waiting.outcome(),
            std::unexpected("Signing in took too long. Press Sign in to try again."));
  EXPECT_TRUE(port_refuses(waiting.port));
}

TEST(Listener, TheStopFlagEndsTheWaitWithAnEmptyFailure) {
  WaitLimits limits = quick_limits();
  limits.deadline = 60s;
  Waiting waiting(state, limits);
  // An answered request proves the wait is under way, so the flag is set mid-wait and must be
  // read on a later turn of the loop, not merely before the first one.
  ASSERT_EQ(round_trip(waiting.port, browser_request("/favicon.ico")), not_found_answer);
  waiting.stop = true;
  EXPECT_EQ(waiting.outcome(), std::unexpected(std::string()));
  EXPECT_TRUE(port_refuses(waiting.port));
}

}  // namespace
}  // namespace desktopauth
