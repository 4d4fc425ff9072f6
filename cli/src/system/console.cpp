#include "system/console.hpp"

#include "system/terminal_text.hpp"

namespace velnor {

std::string StandardConsole::TerminalStream::take(std::string_view text) {
  if (!is_terminal_) return std::string(text);
  const bool had_held = held_byte_;
  held_byte_ = false;
  // 0xC2 opens every C1 control character; what it opens is known only with the next byte.
  if (!text.empty() && static_cast<unsigned char>(text.back()) == c1_lead) {
    text.remove_suffix(1);
    held_byte_ = true;
  }
  if (!had_held) return escape_controls(text);
  std::string joined(1, static_cast<char>(c1_lead));
  joined.append(text);
  return escape_controls(joined);
}

std::string StandardConsole::TerminalStream::finish() {
  if (!held_byte_) return {};
  held_byte_ = false;
  return std::string(1, static_cast<char>(c1_lead));
}

StandardConsole::StandardConsole()
    : out_stream_(output_.is_terminal()), err_stream_(error_.is_terminal()) {}

StandardConsole::~StandardConsole() {
  write_out(out_stream_.finish());
  (void)error_.write(err_stream_.finish());
}

void StandardConsole::write_out(std::string_view text) {
  if (output_error_ == 0) output_error_ = output_.write(text);
}

void StandardConsole::out(std::string_view text) {
  write_out(out_stream_.take(text));
}
void StandardConsole::err(std::string_view text) {
  // Where standard error cannot be written, nothing is left to tell anyone.
  (void)error_.write(err_stream_.take(text));
}

}  // namespace velnor
