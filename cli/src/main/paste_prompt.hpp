#pragma once

#include "lib/pasted_address.hpp"
#include "system/console.hpp"
#include "system/terminal_input.hpp"

#include <string>

namespace velnor {

// The terminal as a second way to finish a sign-in: when the browser runs on another computer, its
// redirect never reaches this one, and the person pastes the address it ended on instead. What is
// pasted carries the code, so it is never written anywhere.
class PastePrompt final : public desktopauth::PastedLines {
 public:
  PastePrompt(TerminalInput& input, Console& console, std::string redirect)
      : input_(input), console_(console), redirect_(std::move(redirect)) {}

  // The line that tells the person they may paste the address.
  void show() const;
  std::optional<std::string> wait_for_line(std::chrono::milliseconds wait) override;
  void not_an_address() override;

 private:
  TerminalInput& input_;
  Console& console_;
  std::string redirect_;
};

}  // namespace velnor
