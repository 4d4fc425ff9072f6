#pragma once

#include "client/openssl/root_index.hpp"

namespace velnor {

// Makes the system's roots trusted too, when a person asks for them (VELNOR_USE_SYSTEM_CA=1): each
// system has its own (client/linux/ and client/macos/system_roots.cpp). Roots read here join
// `added`, whose view the caller then takes into `roots`.
void add_system_roots(OwnedRootSet& added, VerificationRoots& roots);

}  // namespace velnor
