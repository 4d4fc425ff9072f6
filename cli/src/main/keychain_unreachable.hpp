#pragma once

#include "system/keychain.hpp"

#include <string>

namespace velnor {

// The messages of a keychain that cannot be reached at all, each naming what is missing, so that
// the person can mend it: for a sign-in that nothing could keep, and for a sign-out that could not
// remove what may still be kept.
std::string cannot_keep_sign_in_message(KeychainUnreachable why);
std::string cannot_remove_sign_in_message(KeychainUnreachable why);

}  // namespace velnor
