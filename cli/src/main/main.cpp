#include "main/completion.hpp"
#include "main/run.hpp"
#include "system/browser_launcher.hpp"
#include "system/command_line.hpp"
#include "system/real_keychain.hpp"
#include "system/standard_descriptors.hpp"
#include "system/standard_input.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

int run_program(int argc, char** argv) {
  const std::vector<std::string> words = velnor::command_line_words(argc, argv);
  velnor::ProcessEnvironment env;
  velnor::StandardConsole console;
  velnor::SystemClock clock;
  // A completion's candidates are all it may print, so its keychain stays silent even when
  // VELNOR_DEBUG asks for the diagnostic lines.
  const bool completing = !words.empty() && words.front() == velnor::complete_word;
  const velnor::DebugLog debug = completing ? velnor::DebugLog() : velnor::DebugLog(env, console);
  // The system's own keychain, opened only when a command reads or writes it.
  const std::unique_ptr<velnor::Keychain> keychain = velnor::make_real_keychain(env, debug);
  velnor::SystemBrowserLauncher browser(env);
  velnor::StandardInput input;
  const velnor::SystemInputFiles files;
  velnor::System system{env, console, clock, *keychain, browser, debug, input, files};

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
  velnor::let_closed_pipes_fail_writes();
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
