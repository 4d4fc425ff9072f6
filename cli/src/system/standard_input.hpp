#pragma once

#include "console_carry.hpp"
#include "system/terminal_input.hpp"
#include "system/typed_lines.hpp"

namespace velnor {

// The program's own standard input. It is read only while someone waits for a line, and never
// more than is there: a read never blocks beyond the wait asked for.
class StandardInput final : public TerminalInput {
 public:
  [[nodiscard]] bool is_terminal() const override;
  std::optional<TypedLine> wait_for_line(std::chrono::milliseconds wait) override;
  void discard_unread() override;

 private:
  TypedLines lines_{max_typed_line};
  bool ended_ = false;
  // Used only where the system holds something there (console_carry.hpp).
  [[no_unique_address, maybe_unused]] StandardInputCarry carry_;
};

}  // namespace velnor
