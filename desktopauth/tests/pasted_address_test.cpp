// An address pasted at the terminal, judged as the listener judges a redirect, and the wait that
// takes whichever comes first: a pasted address or the browser's request.
#include "lib/pasted_address.hpp"
#include "lib/answer_page.hpp"
#include "lib/loopback_listener.hpp"
#include "support/listener_client.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace desktopauth {
namespace {

using namespace std::chrono_literals;
using Kind = RequestVerdict::Kind;

constexpr std::uint16_t port = 43123;
const std::string pasted_state = "c3RhdGUtb2YtdGhpcy1zaWduLWluLTE";
const std::string callback = "http://127.0.0.1:43123/callback?";

TEST(PastedAddress, TableOfLines) {
  struct Row {
    std::string line;
    Kind kind;
    std::string_view message;  // for refused rows
    std::string code;          // for signed_in rows
  };
  const std::vector<Row> rows = {
      // This listener's redirect, as a browser's address bar shows it and a terminal gives it.
      {callback + "code=Abc-1_z&state=" + pasted_state, Kind::signed_in, {}, "Abc-1_z"},
      {"  " + callback + "state=" + pasted_state + "&code=c\t\r\n", Kind::signed_in, {}, "c"},
      {callback + "state=" + pasted_state + "&code=c&iss=x", Kind::signed_in, {}, "c"},

      // The same judgement as at the listener once the address is this one's.
      {callback + "code=c&state=forged", Kind::refused, wrong_state_message, ""},
      {callback + "code=c", Kind::refused, wrong_state_message, ""},
      {callback + "code=c&state=" + pasted_state.substr(1), Kind::refused, wrong_state_message, ""},
      {callback + "error=access_denied&state=" + pasted_state, Kind::refused, missing_code_message,
       ""},
      {callback + "code=a%2Fb&state=" + pasted_state, Kind::refused, missing_code_message, ""},

      // Not this sign in's address: answered, and the wait goes on.
      {"", Kind::keep_waiting, {}, ""},
      {"   ", Kind::keep_waiting, {}, ""},
      {"code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"127.0.0.1:43123/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"https://127.0.0.1:43123/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"HTTP://127.0.0.1:43123/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"http://localhost:43123/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"http://127.0.0.2:43123/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"http://127.0.0.1:4312/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"http://127.0.0.1:431234/callback?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"http://127.0.0.1:43123", Kind::keep_waiting, {}, ""},
      {"http://127.0.0.1:43123/callback", Kind::keep_waiting, {}, ""},
      {"http://127.0.0.1:43123/other?code=c&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {"http://127.0.0.1:43123@evil.example/callback?code=c&state=" + pasted_state,
       Kind::keep_waiting,
       {},
       ""},
      // Two addresses on one line, or bytes no address holds.
      {callback + "code=c&state=" + pasted_state + " " + callback, Kind::keep_waiting, {}, ""},
      {callback + "code=c\x1b&state=" + pasted_state, Kind::keep_waiting, {}, ""},
      {callback + "code=c&state=" + pasted_state + "\xff", Kind::keep_waiting, {}, ""},
      // Longer than any request line the listener reads.
      {callback + "code=c&state=" + pasted_state + "&pad=" + std::string(max_request_line, 'p'),
       Kind::keep_waiting,
       {},
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 120));
    const RequestVerdict verdict = judge_pasted_address(row.line, port, pasted_state);
    EXPECT_EQ(verdict.kind, row.kind);
    if (row.kind == Kind::refused) {
      EXPECT_EQ(verdict.message, row.message);
    }
    EXPECT_EQ(verdict.code, row.code);
  }
}

// Lines the test hands over while the wait runs on a thread of its own.
class QueuedLines final : public PastedLines {
 public:
  void paste(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::optional<std::string> wait_for_line(std::chrono::milliseconds wait) override {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, wait, [this] { return !lines_.empty(); })) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }
  void not_an_address() override {
    const std::lock_guard lock(mutex_);
    ++answered_;
    changed_.notify_all();
  }
  // Waits until that many lines have been answered as not the address.
  bool wait_for_answers(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return answered_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  int answered_ = 0;
};

struct PastedWait {
  PastedWait() {
    if (!library.ready()) throw std::runtime_error("no socket library");
    auto started = start_listener();
    if (!started) throw std::runtime_error(started.error());
    port = started->port();
    address = "http://127.0.0.1:" + std::to_string(port) + "/callback?";
    result = std::async(std::launch::async, [this, listener = std::move(*started)]() mutable {
      return wait_for_code(std::move(listener), pasted_state, stop, test_support::quick_limits(),
                           &lines);
    });
  }
  SocketLibrary library;
  QueuedLines lines;
  std::uint16_t port = 0;
  std::string address;
  std::atomic<bool> stop{false};
  std::future<std::expected<std::string, std::string>> result;
};

TEST(PastedAddress, APastedAddressEndsTheWaitAfterWrongLinesAreAnswered) {
  PastedWait waiting;
  waiting.lines.paste("");
  waiting.lines.paste("http://localhost:" + std::to_string(waiting.port) +
                      "/callback?code=c&state=" + pasted_state);
  ASSERT_TRUE(waiting.lines.wait_for_answers(2));
  // Still listening between the lines: the browser's other requests get their 404.
  EXPECT_EQ(test_support::round_trip(waiting.port, test_support::browser_request("/favicon.ico")),
            http_answer(404, not_found_title, ""));
  waiting.lines.paste(waiting.address + "code=Pasted_1&state=" + pasted_state);
  EXPECT_EQ(waiting.result.get(), "Pasted_1");
  EXPECT_TRUE(test_support::port_refuses(waiting.port));
}

TEST(PastedAddress, APastedWrongStateEndsTheWaitAsAtTheListener) {
  PastedWait waiting;
  waiting.lines.paste(waiting.address + "code=c&state=forged");
  EXPECT_EQ(waiting.result.get(), std::unexpected(std::string(wrong_state_message)));
  EXPECT_TRUE(test_support::port_refuses(waiting.port));
}

TEST(PastedAddress, TheBrowserStillEndsTheWaitWhenNothingIsPasted) {
  PastedWait waiting;
  const std::string page = test_support::round_trip(
      waiting.port,
      test_support::browser_request("/callback?code=Browser_1&state=" + pasted_state));
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  EXPECT_EQ(waiting.result.get(), "Browser_1");
}

}  // namespace
}  // namespace desktopauth
