#include "main/completion.hpp"
#include "main/run.hpp"
#include "system/browser_launcher.hpp"
#include "system/standard_descriptors.hpp"
#include "system/standard_input.hpp"
#if defined(_WIN32)
#include "system/windows/command_line.hpp"
#include "system/windows/credential_manager_keychain.hpp"
#elif defined(__APPLE__)
#include "system/macos/keychain_services_keychain.hpp"
#else
#include "system/secret_service_keychain.hpp"
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

int run_program([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if defined(_WIN32)
  // Windows' narrow words are in the code page of the day; the wide ones are the words typed.
  const std::vector<std::string> words = velnor::command_line_words();
#else
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  velnor::ProcessEnvironment env;
  velnor::StandardConsole console;
  velnor::SystemClock clock;
  // A completion's candidates are all it may print, so its keychain stays silent even when
  // VELNOR_DEBUG asks for the diagnostic lines.
  const bool completing = !words.empty() && words.front() == velnor::complete_word;
  const velnor::DebugLog debug = completing ? velnor::DebugLog() : velnor::DebugLog(env, console);
  // The system's own keychain. The secret service is opened only when a command reads or writes
  // the keychain.
#if defined(_WIN32)
  velnor::CredentialManagerKeychain keychain;
#elif defined(__APPLE__)
  velnor::KeychainServicesKeychain keychain(debug);
#else
  velnor::SecretServiceKeychain keychain(env, debug);
#endif
  velnor::SystemBrowserLauncher browser(env);
  velnor::StandardInput input;
  const velnor::SystemInputFiles files;
  velnor::System system{env, console, clock, keychain, browser, debug, input, files};

  const auto outcome = velnor::run(words, system);
  if (!outcome) {
    console.err(outcome.error() + "\n");
    return velnor::failure_status;
  }
  // Output that never arrived is a failure, whatever the command made of it. A reader that left
  // on purpose (a pager closed, `| head`) needs no message; anything else does.
  if (const int error = console.output_error(); error != 0) {
    if (error != EPIPE) {
      console.err("velnor could not write its output: " + std::string(std::strerror(error)) +
                  ".\n");
    }
    return velnor::failure_status;
  }
  return *outcome;
}

// The last word when something was thrown past every failure the program words itself. Only
// running out of memory is expected to get this far: any allocation may throw, and most places can
// do nothing better than let it. By now everything of the run has been released, so there is room
// for one line.
int last_resort(std::string_view message) {
  velnor::StandardConsole console;
  console.err(message);
  return velnor::failure_status;
}

int run_guarded(int argc, char** argv) {
  try {
    return run_program(argc, argv);
  } catch (const std::bad_alloc&) {
    return last_resort("velnor ran out of memory. Free some memory and try again.\n");
  } catch (...) {
    return last_resort("velnor stopped on an error it did not expect.\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can open a file or a socket and take the number of a closed stream.
  if (!velnor::fill_closed_standard_streams()) return velnor::failure_status;
#if !defined(_WIN32)
  // A reader that closes the output pipe makes the next write fail, which is then reported in the
  // exit status, instead of killing the program with a signal halfway through its output.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Everything of the program's own has been released by now and all output is written (the
  // console writes straight to the descriptors). What remains are the shared libraries' exit
  // handlers, which only tidy memory the system takes back anyway: skipping them spares every
  // command a measurable part of its work (see bench/README.md). The sanitizer build exits normally
  // so that its leak check, which runs as an exit handler, still runs.
  const int status = run_guarded(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
  return status;
#else
  std::_Exit(status);
#endif
}
