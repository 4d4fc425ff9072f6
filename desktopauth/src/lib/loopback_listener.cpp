#include "lib/loopback_listener.hpp"

#include "lib/answer_page.hpp"
#include "lib/request_line.hpp"
#include "lib/utf8_text.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <thread>

namespace desktopauth {
namespace {

using Clock = std::chrono::steady_clock;

bool set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool set_receive_timeout(int fd, std::chrono::milliseconds timeout) {
  // A zero time-out would mean "wait for ever"; one millisecond is the shortest real one.
  timeout = std::max(timeout, std::chrono::milliseconds{1});
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

// Errors of accept that belong to one connection, not to the listener: a signal, a client that
// gave up before it was taken, or a network error already pending on the new connection (which
// Linux reports through accept). Like a connection that breaks while being read, they end only
// that connection, not the sign-in.
bool connection_error_to_skip(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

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
std::optional<std::string> read_request_line(int fd, int listening, const WaitLimits& limits,
                                             Clock::time_point connection_end) {
  std::string line;
  std::array<char, max_request_line> buffer{};
  const auto patience_end = Clock::now() + patience_when_others_wait;
  while (true) {
    const auto left = until(connection_end);
    if (left <= std::chrono::milliseconds{0}) return std::nullopt;
    // Wait for this connection's bytes, and notice another connection waiting on the listener.
    pollfd ready[2] = {{fd, POLLIN, 0}, {listening, POLLIN, 0}};
    const auto wait = std::min(limits.receive_timeout, left);
    const int count = ::poll(ready, 2, static_cast<int>(wait.count()));
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) return std::nullopt;  // the receive time-out
    if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      // Someone else is waiting and this client has nothing to say just now.
      const auto patience_left = until(patience_end);
      if (patience_left <= std::chrono::milliseconds{0}) return std::nullopt;
      pollfd own{fd, POLLIN, 0};
      const int own_count = ::poll(&own, 1, static_cast<int>(patience_left.count()));
      if (own_count < 0 && errno == EINTR) continue;
      if (own_count <= 0) return std::nullopt;
    }
    // Never ask for more than the limit allows, so an over-long line is known without waiting for
    // the rest of it.
    const std::size_t room = max_request_line - line.size();
    const ssize_t got = ::recv(fd, buffer.data(), room, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ESHUTDOWN) return line;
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

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL: a browser that has already gone away must not end the program with SIGPIPE.
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // errors while answering are ignored
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Closing a socket that still has unread request bytes makes the system reset the connection, and
// the browser may then throw away the page it was sent. So after answering, say that nothing more
// is coming and read what the browser still sends, within what is left of the connection's time.
void finish_connection(int fd, Clock::time_point connection_end) {
  ::shutdown(fd, SHUT_WR);
  std::array<char, 4096> discard{};
  std::size_t drained = 0;
  while (drained < 64 * 1024) {
    const auto left = until(connection_end);
    if (left <= std::chrono::milliseconds{0}) return;
    if (!set_receive_timeout(fd, std::min(left, std::chrono::milliseconds{500}))) return;
    const ssize_t got = ::recv(fd, discard.data(), discard.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    drained += static_cast<std::size_t>(got);
  }
}

enum class Turn { next, finished };

struct ConnectionResult {
  Turn turn = Turn::next;
  std::expected<std::string, std::string> outcome = std::unexpected(std::string());
};

ConnectionResult serve_connection(const Descriptor& connection, int listening,
                                  std::string_view expected_state, const WaitLimits& limits) {
  const auto connection_end = Clock::now() + limits.connection_limit;
  if (!set_blocking(connection.get(), true) ||
      !set_receive_timeout(connection.get(), limits.receive_timeout)) {
    return {};
  }
  const auto line = read_request_line(connection.get(), listening, limits, connection_end);
  if (!line || !is_valid_utf8(*line)) return {};

  const RequestVerdict verdict = handle_request_line(*line, expected_state);
  write_all(connection.get(), http_answer(verdict.status, verdict.title, verdict.message));
  finish_connection(connection.get(), connection_end);
  switch (verdict.kind) {
    case RequestVerdict::Kind::keep_waiting:
      return {};
    case RequestVerdict::Kind::signed_in:
      return {Turn::finished, verdict.code};
    case RequestVerdict::Kind::refused:
      return {Turn::finished, std::unexpected(std::string(verdict.message))};
  }
  return {};
}

}  // namespace

std::expected<LoopbackListener, std::string> start_listener() {
  const auto failed = [] { return std::unexpected(std::string(start_failed_message)); };
  // Close-on-exec: the browser this program starts must not inherit the socket, or it would keep
  // the callback port open after the sign-in has ended.
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) return failed();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), 128) != 0) {
    return failed();
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      bound.sin_family != AF_INET) {
    return failed();
  }
  return LoopbackListener(std::move(socket), ntohs(bound.sin_port));
}

std::expected<std::string, std::string> wait_for_code(LoopbackListener listener,
                                                      std::string_view expected_state,
                                                      const std::atomic<bool>& stop,
                                                      const WaitLimits& limits) {
  const auto deadline = Clock::now() + limits.deadline;
  const int listening = listener.native_handle();
  if (!set_blocking(listening, false)) return std::unexpected(std::string(wait_failed_message));

  while (true) {
    if (stop.load()) return std::unexpected(std::string());
    if (Clock::now() > deadline) return std::unexpected(std::string(timed_out_message));

    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    Descriptor connection(
        ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC));
    if (!connection.is_open()) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        std::this_thread::sleep_for(limits.poll_interval);
        continue;
      }
      if (connection_error_to_skip(errno)) continue;
      return std::unexpected(std::string(wait_failed_message));
    }
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) {
      return std::unexpected(std::string(wait_failed_message));
    }

    auto result = serve_connection(connection, listening, expected_state, limits);
    if (result.turn == Turn::finished) return std::move(result.outcome);
  }
}

}  // namespace desktopauth
