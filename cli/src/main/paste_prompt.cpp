#include "main/paste_prompt.hpp"

namespace velnor {

PastePrompt::~PastePrompt() {
  if (shown_) input_.discard_unread();
}

void PastePrompt::show() {
  shown_ = true;
  console_.err(
      "If your browser is on another computer, sign in there, then paste here the address "
      "it ends on (it starts with " +
      redirect_ + "?) and press Enter.\n");
}

std::optional<std::string> PastePrompt::wait_for_line(std::chrono::milliseconds wait) {
  auto line = input_.wait_for_line(wait);
  if (!line) return std::nullopt;
  if (line->too_long) {
    not_an_address();
    return std::nullopt;
  }
  return std::move(line->text);
}

void PastePrompt::not_an_address() {
  console_.err("That is not the address of this sign in. Paste the one that starts with " +
               redirect_ + "?\n");
}

}  // namespace velnor
