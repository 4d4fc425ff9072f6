#include "system/browser_launcher.hpp"

namespace velnor {

// macOS's own opener.
std::optional<std::string_view> desktop_opener_program() {
  return "open";
}

}  // namespace velnor
