#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velnor::test_support {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
  long peak_memory_kib = 0;  // the most memory the process held at once (its peak resident set)
};

// Runs a program with exactly the given environment and no standard input (or the file named),
// and collects both streams. A process still running after the time limit is killed (and
// reported with status -1).
RunResult run_program(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& environment,
                      int time_limit_seconds = 120,
                      const std::string& standard_input = "/dev/null");

// Runs the real velnor binary with the words. Its environment is only: PATH, HOME and
// XDG_CONFIG_HOME in a temporary folder of the runner's, and the extra variables given. Nothing of
// the test's own VELNOR_*, proxy or session-bus variables leaks in unless passed explicitly.
class VelnorRunner {
 public:
  VelnorRunner();
  // Sets a variable for every later run.
  void set_env(std::string name, std::string value) { env_[std::move(name)] = std::move(value); }
  void unset_env(const std::string& name) { env_.erase(name); }
  // Copies a variable of the test process itself, when it is set.
  void inherit_env(const std::string& name);
  [[nodiscard]] const std::map<std::string, std::string>& environment() const { return env_; }
  [[nodiscard]] const std::filesystem::path& home() const { return home_.path(); }

  RunResult run(const std::vector<std::string>& words) const;
  // The same with standard input read from the file.
  RunResult run_with_input(const std::vector<std::string>& words,
                           const std::string& standard_input) const;

 private:
  TempDir home_;
  std::map<std::string, std::string> env_;
};

// The words of a variable that names a command, split at white space; none when it is not set.
std::vector<std::string> command_words(const char* variable);

// The path of the velnor binary under test: the one this build made, or the last word of
// VELNOR_UNDER_TEST, which runs the same tests against another build of velnor, such as
// "/usr/lib/wine/wine64 build-windows/cli/velnor.exe" for the Windows program under Wine.
std::string velnor_binary();
// The words VELNOR_UNDER_TEST puts before the binary (none for this build's own); every start of
// velnor by the tests puts them first.
std::vector<std::string> velnor_launcher();
// The same words as one line, for a shell script that starts velnor itself, unquoted before the
// program: `$VELNOR_LAUNCHER "$VELNOR"` (they hold no white space, being split at it).
std::string velnor_launcher_line();
// The builds of velnor with other compiled-in roots, for the trusted-roots tests: one that also
// trusts the test CA, and one whose bundle holds no certificate. Under VELNOR_UNDER_TEST they are
// the ones VELNOR_TEST_ROOTS_UNDER_TEST and VELNOR_NO_ROOTS_UNDER_TEST name, started the same way.
std::string velnor_test_roots_binary();
std::string velnor_no_roots_binary();
// Whether the path is one of the velnor builds above, which the tests start through the launcher.
bool is_velnor_build(const std::string& path);
// The variables that the launcher of VELNOR_UNDER_TEST needs (Wine's, taken from the test process)
// and PATH: the environment of the Windows helper programs that the tests start beside velnor.exe,
// and what every start of velnor.exe gets besides its own variables. Only PATH for this build's
// own.
std::map<std::string, std::string> launcher_environment();
// True when the programs under test are the sanitizer build: this build's own when it is one, or
// those VELNOR_UNDER_TEST names when VELNOR_UNDER_TEST_SANITIZED=1 says they are one.
bool velnor_is_sanitized();
// True when the binary under test is the Windows program: its keychain is then the Credential
// Manager, not the Secret Service.
bool velnor_is_windows_program();

}  // namespace velnor::test_support
