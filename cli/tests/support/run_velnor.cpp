#include "support/run_velnor.hpp"

#include "support/live_process.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace velnor::test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velnor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunResult run_program(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& environment,
                      int time_limit_seconds) {
  LiveProcess running(argv, environment);
  return running.finish(std::chrono::seconds(time_limit_seconds));
}

namespace {

// VELNOR_UNDER_TEST's words: the launcher, if any, then the program.
std::vector<std::string> command_under_test() {
  std::vector<std::string> words;
  if (const char* command = std::getenv("VELNOR_UNDER_TEST")) {
    std::istringstream text(command);
    for (std::string word; text >> word;)
      words.push_back(word);
  }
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

std::map<std::string, std::string> launcher_environment() {
  std::map<std::string, std::string> environment{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  if (velnor_launcher().empty()) return environment;
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WINESERVER"}) {
    if (const char* value = std::getenv(name)) environment.emplace(name, value);
  }
  // No display: the programs are console programs, and Wine would otherwise try to open one.
  environment.emplace("DISPLAY", "");
  return environment;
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
  std::vector<std::string> argv{velnor_binary()};
  argv.insert(argv.end(), words.begin(), words.end());
  return run_program(argv, env_);
}

}  // namespace velnor::test_support
