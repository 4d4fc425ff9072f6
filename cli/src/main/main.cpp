#include "main/run.hpp"
#include "system/browser_launcher.hpp"
#include "system/secret_service_keychain.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  velnor::ProcessEnvironment env;
  velnor::StandardConsole console;
  velnor::SystemClock clock;
  // Opens the secret service only when a command reads or writes the keychain.
  velnor::SecretServiceKeychain keychain(env);
  velnor::SystemBrowserLauncher browser(env);
  velnor::System system{env, console, clock, keychain, browser};

  const auto outcome = velnor::run(words, system);
  if (!outcome) {
    console.err(outcome.error() + "\n");
    return velnor::failure_status;
  }
  return *outcome;
}
