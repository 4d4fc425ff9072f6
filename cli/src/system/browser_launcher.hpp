#pragma once

#include "system/browser.hpp"
#include "system/environment.hpp"

#include <string>
#include <vector>

namespace velnor {

// Opens the address with the program named by BROWSER, or else with the desktop's opener. The
// program is started directly (never through a shell, so nothing in the address is interpreted),
// in a session of its own, with its standard streams on /dev/null and no other descriptor of
// ours; it is not waited for and what becomes of it is not looked at.
class SystemBrowserLauncher final : public BrowserLauncher {
 public:
  explicit SystemBrowserLauncher(const Environment& env) : env_(env) {}
  void open(std::string_view address) override;

 private:
  const Environment& env_;
};

// The desktop's own opener, used when BROWSER is not set: it hands the address to the browser the
// person chose. Windows has no such program; its ShellExecuteW does the same (see the Windows
// launcher).
#if defined(__APPLE__)
inline constexpr const char* desktop_opener = "open";
#elif defined(_WIN32)
inline constexpr const char* desktop_opener = "";
#else
inline constexpr const char* desktop_opener = "xdg-open";
#endif

// The words the browser is started with: the program, then the address as the last argument.
std::vector<std::string> browser_command(const Environment& env, std::string_view address);

}  // namespace velnor
