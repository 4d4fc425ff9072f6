#include "system/console.hpp"

#include <unistd.h>
#include <cerrno>

namespace velnor {
namespace {

void write_all(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a closed pipe or full disk: nothing sensible is left to tell anyone
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void StandardConsole::out(std::string_view text) {
  write_all(STDOUT_FILENO, text);
}
void StandardConsole::err(std::string_view text) {
  write_all(STDERR_FILENO, text);
}

}  // namespace velnor
