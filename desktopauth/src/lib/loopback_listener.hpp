#pragma once

#include "lib/descriptor.hpp"
#include "lib/pasted_address.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace desktopauth {

// The small web server on 127.0.0.1 that receives the browser's redirect. It holds one listening
// socket, and on Windows the socket library for as long as the socket lives; the socket is closed
// when the listener goes away, which wait_for_code makes sure of by taking the listener over.
class LoopbackListener {
 public:
  LoopbackListener(OwnedSocket socket, std::uint16_t port)
      : socket_(std::move(socket)), port_(port) {}

  // The port the system chose, for the redirect address "http://127.0.0.1:<port>/callback".
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] NativeSocket native_handle() const { return socket_.get(); }

 private:
  // Declared first, so that it is let go only after the socket has been closed.
  SocketLibrary library_;
  OwnedSocket socket_;
  std::uint16_t port_;
};

// Binds a socket that started programs do not inherit to 127.0.0.1 on a port of the system's choice
// and listens on it.
std::expected<LoopbackListener, std::string> start_listener();

// How long the wait and each connection may take. The defaults are the ones the program uses;
// tests shorten them.
struct WaitLimits {
  // The whole wait ends with the time-out failure after this long.
  std::chrono::milliseconds deadline{600'000};
  // Longest silence on a connection before it is dropped.
  std::chrono::milliseconds receive_timeout{5'000};
  // Longest time one connection may hold the listener in total, so that a client trickling bytes
  // cannot keep the real redirect from being accepted.
  std::chrono::milliseconds connection_limit{5'000};
  // The sleep between accept attempts when nobody is connecting.
  std::chrono::milliseconds poll_interval{100};
};

// The longest request line read; a longer one is dropped without an answer.
inline constexpr std::size_t max_request_line = 8192;

// Serves connections one at a time until a redirect to "/callback?..." decides the outcome: the
// authorization code, or a failure message. A failure with an empty message means the stop flag
// was set. The listener is closed when this returns, whatever the outcome.
//
// With pasted lines, the time between accept attempts is spent waiting for a line instead of
// sleeping, and a pasted address of this listener decides the outcome as its redirect would have;
// whichever of the two comes first ends the wait.
std::expected<std::string, std::string> wait_for_code(LoopbackListener listener,
                                                      std::string_view expected_state,
                                                      const std::atomic<bool>& stop,
                                                      const WaitLimits& limits = {},
                                                      PastedLines* pasted = nullptr);

inline constexpr std::string_view start_failed_message =
    "This computer would not let the app wait for the browser.";
inline constexpr std::string_view wait_failed_message = "The app could not wait for the browser.";
inline constexpr std::string_view timed_out_message =
    "Signing in took too long. Press Sign in to try again.";

}  // namespace desktopauth
