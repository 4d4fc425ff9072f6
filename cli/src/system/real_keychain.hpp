#pragma once

#include "system/debug_log.hpp"
#include "system/environment.hpp"
#include "system/keychain.hpp"

#include <memory>

namespace velnor {

// The system's own keychain: the Secret Service on Linux (linux/), Keychain Services on macOS
// (macos/), the Credential Manager on Windows (windows/real_keychain.cpp). Making it opens nothing:
// a store is reached only when a command reads or writes it. `env` and `debug` must outlive it.
std::unique_ptr<Keychain> make_real_keychain(const Environment& env, const DebugLog& debug);

}  // namespace velnor
