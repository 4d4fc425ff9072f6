#include "system/browser_launcher.hpp"

namespace velnor {

std::vector<std::string> browser_command(const Environment& env, std::string_view address) {
  // BROWSER names one program; it is run as it is, not read as shell text.
  if (auto browser = nonempty_text_variable(env, "BROWSER")) {
    return {std::move(*browser), std::string(address)};
  }
  return {desktop_opener, std::string(address)};
}

}  // namespace velnor
