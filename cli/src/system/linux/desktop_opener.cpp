#include "system/browser_launcher.hpp"

namespace velnor {

// The desktop's opener of the freedesktop.org systems.
std::optional<std::string_view> desktop_opener_program() {
  return "xdg-open";
}

}  // namespace velnor
