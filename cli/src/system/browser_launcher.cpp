/*
 * Starts the user's browser on an address. The command is chosen first: the BROWSER program, then
 * the desktop's opener, and with neither the address goes to the system's shell. Only a directly
 * started program is given the filtered environment.
 */
#include "system/browser_launcher.hpp"

#include <algorithm>
#include <cctype>

namespace velnor {

std::optional<std::vector<std::string>> browser_command(const Environment& env,
                                                        std::string_view address) {
  // BROWSER names one program; it is run as it is, not read as shell text.
  if (auto browser = nonempty_text_variable(env, "BROWSER")) {
    return std::vector<std::string>{std::move(*browser), std::string(address)};
  }
  if (const auto opener = desktop_opener_program()) {
    return std::vector<std::string>{std::string(*opener), std::string(address)};
  }
  return std::nullopt;
}

std::vector<std::string> environment_for_browser(std::vector<std::string> entries,
                                                 bool names_heed_case) {
  const auto names = [&](const std::string& entry, std::string_view name) {
    // The comparison below reads as many characters as the name has, so a shorter entry must be
    // turned away first.
    if (entry.size() < name.size()) return false;
    if (names_heed_case) return entry.starts_with(name);
    return std::equal(name.begin(), name.end(), entry.begin(), [](char wanted, char given) {
      // Only the entry's character is raised to upper case, so the wanted names must be written in
      // capitals.
      return wanted == std::toupper(static_cast<unsigned char>(given));
    });
  };
  std::erase_if(entries, [&](const std::string& entry) {
    // The "=" ends the name, so a longer one such as VELNOR_KEY_FILE is kept.
    return names(entry, "VELNOR_KEY=") || names(entry, "VELNOR_SERVER=");
  });
  return entries;
}

void SystemBrowserLauncher::open(std::string_view address) {
  const auto words = browser_command(env_, address);
  if (!words) {
    open_with_shell(address);
    return;
  }
  start_browser(*words, environment_for_browser(process_environment_entries(), names_heed_case()));
}

}  // namespace velnor
