#pragma once

#include "system/browser.hpp"
#include "system/clock.hpp"
#include "system/console.hpp"
#include "system/debug_log.hpp"
#include "system/environment.hpp"
#include "system/input_files.hpp"
#include "system/keychain.hpp"
#include "system/terminal_input.hpp"

namespace velnor {

// Everything a run touches outside its own memory. main wires the real ones; tests their own.
struct System {
  const Environment& env;
  Console& console;
  const Clock& clock;
  Keychain& keychain;
  BrowserLauncher& browser;
  const DebugLog& debug;    // silent unless VELNOR_DEBUG asks for it
  TerminalInput& input;     // standard input, read only by the sign-in for a pasted address
  const InputFiles& files;  // what --input @file and --input - read
};

}  // namespace velnor
