#pragma once

// The browser's side of the loopback listener, for tests on every system: a client that connects
// to the listener over real sockets, sends a request and reads the answer byte for byte, and a
// listener waiting on a thread of its own while the test plays the browser.

#include "lib/descriptor.hpp"
#include "lib/loopback_listener.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <string>
#include <string_view>

namespace desktopauth::test_support {

// Short limits, so that the cases about time run in a moment.
WaitLimits quick_limits();

// A connection to the port on 127.0.0.1, or a closed descriptor when it was refused.
OwnedSocket connect_to(std::uint16_t port);
// Sends what it can; false once the other side has gone.
bool send_text(const OwnedSocket& socket, std::string_view text);
// Everything the listener writes before it closes the connection (or the time runs out).
std::string read_to_end(const OwnedSocket& socket,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
// One whole exchange: connect, send, read the answer; "(refused)" when nobody listens.
std::string round_trip(std::uint16_t port, std::string_view request);
// A GET for the target with the headers a browser sends.
std::string browser_request(std::string_view target);
bool port_refuses(std::uint16_t port);

// A listener whose wait runs on its own thread while the test plays the browser. The test's own
// client sockets need the socket library too (on Windows), so it holds a start of its own.
struct Waiting {
  explicit Waiting(std::string_view expected_state, WaitLimits limits = quick_limits());
  std::expected<std::string, std::string> outcome() { return result.get(); }

  SocketLibrary library;
  std::string state;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::future<std::expected<std::string, std::string>> result;
};

}  // namespace desktopauth::test_support
