#pragma once

#include "system/browser.hpp"
#include "system/environment.hpp"

#include <optional>
#include <string>
#include <string_view>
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

// The desktop's own opener, used when BROWSER is not set: a program that hands the address to the
// browser the person chose ("xdg-open" on Linux, "open" on macOS), or none where the system's shell
// does that itself (Windows' ShellExecuteW). Each system gives its own (linux/, macos/ and
// windows/desktop_opener.cpp).
std::optional<std::string_view> desktop_opener_program();

// The words the browser is started with: the program, then the address as the last argument.
// Nothing when there is no program to start and the system's shell is to open the address.
std::optional<std::vector<std::string>> browser_command(const Environment& env,
                                                        std::string_view address);

// The environment the browser is started with: ours, as "NAME=value" entries, without the key and
// the server address (which may hold a password): a sign-in has no use for them, and the browser
// has no business holding them. Where names do not heed case (Windows), no spelling of their names
// is passed either.
std::vector<std::string> environment_for_browser(std::vector<std::string> entries,
                                                 bool names_heed_case);

// How each system starts the browser (posix/ and windows/browser_open.cpp): our environment as
// entries, and the program started with the words and the environment given, or the address handed
// to the system's shell.
std::vector<std::string> process_environment_entries();
bool names_heed_case();
void start_browser(const std::vector<std::string>& words,
                   const std::vector<std::string>& environment);
void open_with_shell(std::string_view address);

}  // namespace velnor
