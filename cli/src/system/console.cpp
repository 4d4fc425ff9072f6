/*
 * Passes text to the two standard streams, escaping controls on a terminal. Each piece goes
 * through its stream's take, which may hold back a few last bytes; the destructor writes what is
 * still held.
 */
#include "system/console.hpp"

#include "system/terminal_text.hpp"

#include <utility>

namespace velnor {

std::string StandardConsole::TerminalStream::take(std::string_view text) {
  if (!is_terminal_) return std::string(text);
  if (held_.empty()) {
    // If a piece ends after the first byte of a two-byte control, that byte waits, so the pair is
    // escaped together.
    const std::size_t partial = partial_control_length(text);
    held_ = text.substr(text.size() - partial);
    return escape_controls(text.substr(0, text.size() - partial));
  }
  std::string joined = std::move(held_);
  joined.append(text);
  const std::size_t partial = partial_control_length(joined);
  // The tail must be copied before the resize cuts it off.
  held_ = joined.substr(joined.size() - partial);
  joined.resize(joined.size() - partial);
  return escape_controls(joined);
}

std::string StandardConsole::TerminalStream::finish() {
  return std::exchange(held_, std::string());
}

StandardConsole::StandardConsole()
    : out_stream_(output_.is_terminal()), err_stream_(error_.is_terminal()) {}

StandardConsole::~StandardConsole() {
  write_out(out_stream_.finish());
  (void)error_.write(err_stream_.finish());
}

void StandardConsole::write_out(std::string_view text) {
  // The first error is kept, since later writes are skipped.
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
