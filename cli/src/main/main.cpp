#include "main/run.hpp"
#include "system/browser_launcher.hpp"

#include <string>
#include <vector>

namespace {

// The real keychain arrives with the credential store; until then nothing is stored.
class NoKeychain final : public velnor::Keychain {
 public:
  std::optional<std::string> read(std::string_view) override { return std::nullopt; }
  bool write(std::string_view, std::string_view) override { return false; }
  velnor::KeychainRemoval remove(std::string_view) override {
    return velnor::KeychainRemoval::absent;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  velnor::ProcessEnvironment env;
  velnor::StandardConsole console;
  velnor::SystemClock clock;
  NoKeychain keychain;
  velnor::SystemBrowserLauncher browser(env);
  velnor::System system{env, console, clock, keychain, browser};

  const auto outcome = velnor::run(words, system);
  if (!outcome) {
    console.err(outcome.error() + "\n");
    return velnor::failure_status;
  }
  return *outcome;
}
