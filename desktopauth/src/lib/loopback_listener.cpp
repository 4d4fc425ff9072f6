#include "lib/loopback_listener.hpp"

#include "lib/answer_page.hpp"
#include "lib/request_line.hpp"
#include "text/utf8.hpp"

#include "lib/socket_ops.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

namespace desktopauth {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds until(Clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
}

// How long a connection that has not yet sent its whole request line keeps its turn once another
// connection is waiting behind it. A browser sends its request line the moment it has connected,
// so only a client that holds back (sends nothing, or trickles) loses its turn; without this, each
// such client would keep the real redirect waiting for the whole receive time-out.
constexpr std::chrono::milliseconds patience_when_others_wait{100};

// Reads the request line: up to and including the first line feed, or whatever came before the
// peer ended the stream. Gives nothing when the connection should be dropped unanswered: a receive
// error or time-out, a line longer than the limit, a connection that has used up its time, or one
// that keeps its line back while another connection waits.
std::optional<std::string> read_request_line(NativeSocket fd, NativeSocket listening,
                                             const WaitLimits& limits,
                                             Clock::time_point connection_end) {
  std::string line;
  std::array<char, max_request_line> buffer{};
  const auto patience_end = Clock::now() + patience_when_others_wait;
  while (true) {
    const auto left = until(connection_end);
    if (left <= std::chrono::milliseconds{0}) return std::nullopt;
    // Wait for this connection's bytes, and notice another connection waiting on the listener.
    PollEntry ready[2] = {{.socket = fd}, {.socket = listening}};
    const auto wait = std::min(limits.receive_timeout, left);
    const int count = poll_sockets(ready, 2, wait);
    if (count < 0) {
      if (is_interrupted(last_socket_error())) continue;
      return std::nullopt;
    }
    if (count == 0) return std::nullopt;  // the receive time-out
    if (!ready[0].readable) {
      // Someone else is waiting and this client has nothing to say just now.
      const auto patience_left = until(patience_end);
      if (patience_left <= std::chrono::milliseconds{0}) return std::nullopt;
      PollEntry own{.socket = fd};
      const int own_count = poll_sockets(&own, 1, patience_left);
      if (own_count < 0 && is_interrupted(last_socket_error())) continue;
      if (own_count <= 0) return std::nullopt;
    }
    // Never ask for more than the limit allows, so an over-long line is known without waiting for
    // the rest of it.
    const std::size_t room = max_request_line - line.size();
    const long got = receive_some(fd, buffer.data(), room);
    if (got < 0) {
      const int error = last_socket_error();
      if (is_interrupted(error)) continue;
      if (is_shut_down(error)) return line;
      return std::nullopt;
    }
    if (got == 0) return line;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    if (const auto feed = piece.find('\n'); feed != std::string_view::npos) {
      line.append(piece.substr(0, feed + 1));
      return line;
    }
    line.append(piece);
    if (line.size() >= max_request_line) return std::nullopt;
  }
}

void write_all(NativeSocket fd, std::string_view text) {
  while (!text.empty()) {
    const long sent = send_some(fd, text.data(), text.size());
    if (sent < 0 && is_interrupted(last_socket_error())) continue;
    if (sent <= 0) return;  // errors while answering are ignored
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// How long the browser's last bytes are waited for after it has been answered. It sends its whole
// request at once, so its rest is there long before this.
constexpr std::chrono::milliseconds drain_limit{500};

// Closing a socket that still has unread request bytes makes the system reset the connection, and
// the browser may then throw away the page it was sent. So after answering, say that nothing more
// is coming and read what the browser still sends, for a short while and within what is left of
// the connection's time. As while reading the request line, a connection that keeps its bytes back
// loses its turn soon after another connection starts waiting: otherwise clients that trickle a
// byte now and then would each hold the real redirect back for the whole drain.
void finish_connection(NativeSocket fd, NativeSocket listening, Clock::time_point connection_end) {
  shutdown_sending(fd);
  const auto drain_end = std::min(connection_end, Clock::now() + drain_limit);
  const auto patience_end = Clock::now() + patience_when_others_wait;
  std::array<char, 4096> discard{};
  std::size_t drained = 0;
  while (drained < 64 * 1024) {
    const auto left = until(drain_end);
    if (left <= std::chrono::milliseconds{0}) return;
    PollEntry ready[2] = {{.socket = fd}, {.socket = listening}};
    const int count = poll_sockets(ready, 2, left);
    if (count < 0 && is_interrupted(last_socket_error())) continue;
    if (count <= 0) return;
    if (!ready[0].readable) {
      // Someone else is waiting and this client has nothing to say just now.
      const auto patience_left = std::min(until(patience_end), left);
      if (patience_left <= std::chrono::milliseconds{0}) return;
      PollEntry own{.socket = fd};
      const int own_count = poll_sockets(&own, 1, patience_left);
      if (own_count < 0 && is_interrupted(last_socket_error())) continue;
      if (own_count <= 0) return;
    }
    const long got = receive_some(fd, discard.data(), discard.size());
    if (got < 0 && is_interrupted(last_socket_error())) continue;
    if (got <= 0) return;
    drained += static_cast<std::size_t>(got);
  }
}

enum class Turn { next, finished };

struct ConnectionResult {
  Turn turn = Turn::next;
  std::expected<std::string, std::string> outcome = std::unexpected(std::string());
};

std::expected<std::string, std::string> outcome_of(const RequestVerdict& verdict) {
  if (verdict.kind == RequestVerdict::Kind::signed_in) return verdict.code;
  return std::unexpected(std::string(verdict.message));
}

// Waits out one poll interval for a pasted line and judges it. Gives the outcome when the line
// decides it.
std::optional<std::expected<std::string, std::string>> take_pasted_line(
    PastedLines& pasted, const LoopbackListener& listener, std::string_view expected_state,
    std::chrono::milliseconds wait) {
  const auto line = pasted.wait_for_line(wait);
  if (!line) return std::nullopt;
  const RequestVerdict verdict = judge_pasted_address(*line, listener.port(), expected_state);
  if (verdict.kind == RequestVerdict::Kind::keep_waiting) {
    pasted.not_an_address();
    return std::nullopt;
  }
  return outcome_of(verdict);
}

ConnectionResult serve_connection(const OwnedSocket& connection, NativeSocket listening,
                                  std::string_view expected_state, const WaitLimits& limits) {
  const auto connection_end = Clock::now() + limits.connection_limit;
  if (!set_blocking(connection.get(), true) ||
      !set_receive_timeout(connection.get(), limits.receive_timeout)) {
    return {};
  }
  const auto line = read_request_line(connection.get(), listening, limits, connection_end);
  if (!line || !utf8::is_valid(*line)) return {};

  const RequestVerdict verdict = handle_request_line(*line, expected_state);
  write_all(connection.get(), http_answer(verdict.status, verdict.title, verdict.message));
  finish_connection(connection.get(), listening, connection_end);
  if (verdict.kind == RequestVerdict::Kind::keep_waiting) return {};
  return {Turn::finished, outcome_of(verdict)};
}

}  // namespace

std::expected<LoopbackListener, std::string> start_listener() {
  const auto failed = [] { return std::unexpected(std::string(start_failed_message)); };
  const SocketLibrary library;
  if (!library.ready()) return failed();
  // Not inherited: the browser this program starts must not keep the callback port open after the
  // sign-in has ended.
  OwnedSocket socket(open_stream_socket());
  if (!socket.is_open()) return failed();
  const auto port = listen_on_loopback(socket.get());
  if (!port) return failed();
  return LoopbackListener(std::move(socket), *port);
}

std::expected<std::string, std::string> wait_for_code(LoopbackListener listener,
                                                      std::string_view expected_state,
                                                      const std::atomic<bool>& stop,
                                                      const WaitLimits& limits,
                                                      PastedLines* pasted) {
  const auto deadline = Clock::now() + limits.deadline;
  const NativeSocket listening = listener.native_handle();
  if (!set_blocking(listening, false)) return std::unexpected(std::string(wait_failed_message));

  while (true) {
    if (stop.load()) return std::unexpected(std::string());
    if (Clock::now() > deadline) return std::unexpected(std::string(timed_out_message));

    bool from_ip = false;
    OwnedSocket connection(take_connection(listening, from_ip));
    if (!connection.is_open()) {
      const int error = last_socket_error();
      if (is_would_block(error)) {
        if (pasted == nullptr) {
          std::this_thread::sleep_for(limits.poll_interval);
        } else if (auto outcome =
                       take_pasted_line(*pasted, listener, expected_state, limits.poll_interval)) {
          return std::move(*outcome);
        }
        continue;
      }
      if (is_connection_error_to_skip(error)) continue;
      return std::unexpected(std::string(wait_failed_message));
    }
    if (!from_ip) {
      return std::unexpected(std::string(wait_failed_message));
    }

    auto result = serve_connection(connection, listening, expected_state, limits);
    if (result.turn == Turn::finished) return std::move(result.outcome);
  }
}

}  // namespace desktopauth
