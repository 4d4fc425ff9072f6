/*
 * Starts the velnor program under test for the tests and works out which build that is.
 * VELNOR_UNDER_TEST is split into launcher words and a final program path; without any words, the
 * binary this build made is used. A VelnorRunner turns its words into an argv and its own
 * variables into the environment, run_program hands both to a LiveProcess, and that puts the
 * launcher in front by asking is_velnor_build, velnor_launcher and launcher_environment here. The
 * variables are read afresh on each call, so nothing is cached between tests.
 */
#include "support/run_velnor.hpp"

#include "support/live_process.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace velnor::test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velnor-test-XXXXXX").string();
  // mkdtemp replaces the X's in this buffer with the name it made, so the pattern is the real path
  // only after the call has succeeded.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunResult run_program(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& environment, int time_limit_seconds,
                      const std::string& standard_input) {
  LiveProcess running(argv, environment, standard_input);
  return running.finish(std::chrono::seconds(time_limit_seconds));
}

std::vector<std::string> command_words(const char* variable) {
  std::vector<std::string> words;
  if (const char* command = std::getenv(variable)) {
    std::istringstream text(command);
    for (std::string word; text >> word;)
      words.push_back(word);
  }
  return words;
}

namespace {

// VELNOR_UNDER_TEST's words: the launcher, if any, then the program.
std::vector<std::string> command_under_test() {
  std::vector<std::string> words = command_words("VELNOR_UNDER_TEST");
  // An unset or blank variable falls back to this build's binary, so the list always has a last
  // word for back() and pop_back() to take.
  if (words.empty()) words.push_back(VELNOR_BINARY);
  return words;
}

}  // namespace

std::string velnor_binary() {
  return command_under_test().back();
}

std::vector<std::string> velnor_launcher() {
  std::vector<std::string> words = command_under_test();
  words.pop_back();
  return words;
}

std::string velnor_launcher_line() {
  std::string line;
  for (const auto& word : velnor_launcher())
    line += (line.empty() ? "" : " ") + word;
  return line;
}

namespace {

// The path of another build of velnor: this build's own, or the one the variable names when
// VELNOR_UNDER_TEST runs the tests against other builds; nothing when that variable is missing.
std::optional<std::string> other_build(const char* variable, const char* built_here) {
  if (std::getenv("VELNOR_UNDER_TEST") == nullptr) return built_here;
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return std::nullopt;
  return path;
}

std::string required_build(const char* variable, const char* built_here) {
  auto path = other_build(variable, built_here);
  if (!path) {
    throw std::runtime_error(std::string("VELNOR_UNDER_TEST is set, so ") + variable +
                             " must name the same build's program");
  }
  return *path;
}

}  // namespace

std::string velnor_test_roots_binary() {
  return required_build("VELNOR_TEST_ROOTS_UNDER_TEST", VELNOR_TEST_ROOTS_BINARY);
}

std::string velnor_no_roots_binary() {
  return required_build("VELNOR_NO_ROOTS_UNDER_TEST", VELNOR_NO_ROOTS_BINARY);
}

// Uses other_build rather than required_build, so a missing variable does not throw: an empty
// optional equals no path, and the answer is simply false.
bool is_velnor_build(const std::string& path) {
  return path == velnor_binary() ||
         path == other_build("VELNOR_TEST_ROOTS_UNDER_TEST", VELNOR_TEST_ROOTS_BINARY) ||
         path == other_build("VELNOR_NO_ROOTS_UNDER_TEST", VELNOR_NO_ROOTS_BINARY);
}

std::map<std::string, std::string> launcher_environment() {
  std::map<std::string, std::string> environment{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  if (velnor_launcher().empty()) return environment;
  // Variables the test process lacks are left out, not passed on as empty ones.
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WINESERVER"}) {
    if (const char* value = std::getenv(name)) environment.emplace(name, value);
  }
  // No display: the programs are console programs, and Wine would otherwise try to open one.
  environment.emplace("DISPLAY", "");
  return environment;
}

bool velnor_is_sanitized() {
  if (std::getenv("VELNOR_UNDER_TEST") != nullptr) {
    // The compiler macro below describes only the build the tests belong to, so another build has
    // to say for itself whether it is sanitized.
    const char* said = std::getenv("VELNOR_UNDER_TEST_SANITIZED");
    return said != nullptr && std::string_view(said) == "1";
  }
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

bool velnor_is_windows_program() {
  return velnor_binary().ends_with(".exe");
}

VelnorRunner::VelnorRunner() {
  env_["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  env_["HOME"] = home_.path().string();
  env_["XDG_CONFIG_HOME"] = (home_.path() / ".config").string();
}

void VelnorRunner::inherit_env(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) env_[name] = value;
}

RunResult VelnorRunner::run(const std::vector<std::string>& words) const {
  // No launcher words are added here: LiveProcess recognises this path and inserts them, and
  // adding them twice would break the command.
  std::vector<std::string> argv{velnor_binary()};
  argv.insert(argv.end(), words.begin(), words.end());
  return run_program(argv, env_);
}

RunResult VelnorRunner::run_with_input(const std::vector<std::string>& words,
                                       const std::string& standard_input) const {
  std::vector<std::string> argv{velnor_binary()};
  argv.insert(argv.end(), words.begin(), words.end());
  // The 120 repeats run_program's default time limit, needed here only to reach the argument after
  // it.
  return run_program(argv, env_, 120, standard_input);
}

}  // namespace velnor::test_support
