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

// The words the browser is started with: the program, then the address as the last argument.
std::vector<std::string> browser_command(const Environment& env, std::string_view address);

}  // namespace velnor
