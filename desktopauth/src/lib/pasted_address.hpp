#pragma once

#include "lib/request_line.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desktopauth {

// Where the person can paste the address their browser ended on, when the browser runs on
// another computer and its redirect cannot reach this listener. The wait asks it for a line
// whenever no connection is pending, instead of sleeping.
class PastedLines {
 public:
  virtual ~PastedLines() = default;
  // Waits up to `wait` for a line the person pasted, its line ending removed; nothing when no
  // whole line came in that time.
  virtual std::optional<std::string> wait_for_line(std::chrono::milliseconds wait) = 0;
  // Tells the person that the line was not this sign in's address; the wait goes on.
  virtual void not_an_address() = 0;
};

// Judges a pasted line as the listener judges a request that reaches it: the line must be the
// redirect address of this listener, "http://127.0.0.1:<port>/...", and what follows the port is
// then taken as the request's target. Spaces and tabs around the address are left out. A line that
// is not such an address is a 404: the wait goes on.
RequestVerdict judge_pasted_address(std::string_view line, std::uint16_t port,
                                    std::string_view expected_state);

}  // namespace desktopauth
