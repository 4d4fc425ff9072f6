#include "main/logout_command.hpp"

#include "client/saved_sign_in.hpp"

namespace velnor {

Outcome logout_command(CommandContext& context) {
  // Nothing to forget is fine; a sign-in that the keychain holds and will not delete is not, since
  // the person would leave believing this computer no longer holds it.
  if (delete_saved(context.system.keychain, context.transport.server()) ==
      KeychainRemoval::failed) {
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
