#pragma once

#include "system/browser.hpp"
#include "system/clock.hpp"
#include "system/console.hpp"
#include "system/environment.hpp"
#include "system/keychain.hpp"

namespace velnor {

// Everything a run touches outside its own memory. main wires the real ones; tests their own.
struct System {
  const Environment& env;
  Console& console;
  const Clock& clock;
  Keychain& keychain;
  BrowserLauncher& browser;
};

}  // namespace velnor
