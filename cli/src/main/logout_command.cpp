#include "main/logout_command.hpp"

#include "client/saved_sign_in.hpp"
#include "main/keychain_unreachable.hpp"

namespace velnor {

Outcome logout_command(CommandContext& context) {
  // Nothing to forget is fine; a sign-in that the keychain holds and will not delete is not, nor is
  // one in a keychain that cannot be reached to ask, since the person would leave believing this
  // computer no longer holds it.
  Keychain& keychain = context.system.keychain;
  if (delete_saved(keychain, context.transport.server()) == KeychainRemoval::failed) {
    if (const auto reached = keychain.reachable(); !reached) {
      return std::unexpected(cannot_remove_sign_in_message(reached.error()));
    }
    return std::unexpected(
        "This computer's keychain would not remove your sign in, so it is still kept. Unlock the "
        "keychain and try again.");
  }
  context.system.console.out(
      "Signed out on this computer. The connection is still listed in Velnor under AI, where you "
      "can remove it.\n");
  return 0;
}

}  // namespace velnor
