/*
 * Picks how tests reach the keychain of the velnor under test: Credential Manager for the Windows
 * program, otherwise secret-tool on the session bus.
 */
#include "support/keychain_entries.hpp"

#include "support/credential_manager_entries.hpp"
#include "support/run_velnor.hpp"
#include "support/secret_tool.hpp"

namespace velnor::test_support {

std::shared_ptr<const KeychainEntries> velnor_keychain() {
  if (velnor_is_windows_program()) {
    auto command = credential_dump_command();
    if (command.empty()) return nullptr;
    return std::make_shared<CredentialManagerEntries>(std::move(command));
  }
  const auto bus = session_bus();
  if (!bus) return nullptr;
  return std::make_shared<SecretTool>(*bus);
}

// Branches on the same check as velnor_keychain(), so the reason fits the case that returned null
// there.
std::string why_no_keychain() {
  if (velnor_is_windows_program()) {
    return "VELNOR_CREDENTIAL_DUMP does not name credential_dump.exe: run the tests through "
           "scripts/windows-tests.sh";
  }
  return "no session bus: run the tests inside scripts/with-keychain.sh";
}

}  // namespace velnor::test_support
