#include "system/browser_launcher.hpp"

namespace velnor {

// Windows has no opener program: its shell gives the address to the person's browser
// (ShellExecuteW).
std::optional<std::string_view> desktop_opener_program() {
  return std::nullopt;
}

}  // namespace velnor
