#include "main/run.hpp"
#include "system/secret_service_keychain.hpp"

#include <string>
#include <vector>

namespace {

// The real browser arrives with sign-in; until then nothing is opened.
class NoBrowser final : public velnor::BrowserLauncher {
 public:
  void open(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  velnor::ProcessEnvironment env;
  velnor::StandardConsole console;
  velnor::SystemClock clock;
  // Opens the secret service only when a command reads or writes the keychain.
  velnor::SecretServiceKeychain keychain(env);
  NoBrowser browser;
  velnor::System system{env, console, clock, keychain, browser};

  const auto outcome = velnor::run(words, system);
  if (!outcome) {
    console.err(outcome.error() + "\n");
    return velnor::failure_status;
  }
  return *outcome;
}
