#include "system/console.hpp"

namespace velnor {

void StandardConsole::out(std::string_view text) {
  if (output_error_ == 0) output_error_ = output_.write(text);
}
void StandardConsole::err(std::string_view text) {
  // Where standard error cannot be written, nothing is left to tell anyone.
  (void)error_.write(text);
}

}  // namespace velnor
