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
  // Once the person was asked to paste, what they pasted and this program did not read (the
  // browser's redirect came first, or the line came while the code was being exchanged) is
  // thrown away, however the sign-in ends: the shell would otherwise run it.
  ~PastePrompt() override;
  PastePrompt(const PastePrompt&) = delete;
  PastePrompt& operator=(const PastePrompt&) = delete;

  // The line that tells the person they may paste the address.
  void show();
  std::optional<std::string> wait_for_line(std::chrono::milliseconds wait) override;
  void not_an_address() override;

 private:
  TerminalInput& input_;
  Console& console_;
  std::string redirect_;
  bool shown_ = false;
};

}  // namespace velnor
