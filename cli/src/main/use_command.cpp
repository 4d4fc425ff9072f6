#include "main/use_command.hpp"

#include "client/saved_sign_in.hpp"

namespace velnor {

Outcome use_command(CommandContext& context) {
  if (context.words.empty()) {
    return std::unexpected("Name the company, such as: velnor use \"Your company\"");
  }
  // The key in VELNOR_KEY is not looked at: the company is kept with a stored sign-in only.
  Keychain& keychain = context.system.keychain;
  const std::string& server = context.transport.server();
  auto saved = read_sign_in_or_none(keychain, server);
  if (!saved) return std::unexpected("Sign in first with: velnor login");

  // Every word, joined by single spaces: velnor use Acme Trading and velnor use "Acme Trading"
  // name the same company.
  std::string company = context.words.front();
  for (const auto& word : context.words.subspan(1))
    company += " " + word;
  saved->company = company;
  // Confirmed only once the keychain has kept it: a choice that is not kept would silently be
  // gone at the next command.
  if (!write_saved(keychain, server, *saved)) {
    return std::unexpected(
        "This computer's keychain would not keep the company you chose. Give it on each command "
        "with --company, or set VELNOR_COMPANY.");
  }
  context.system.console.out("Commands now run in " + company + ".\n");
  return 0;
}

}  // namespace velnor
