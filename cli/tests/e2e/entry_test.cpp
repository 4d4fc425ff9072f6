#include "support/expected_help_text.hpp"
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"
#include "support/wine_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

namespace velnor::test_support {
namespace {

const std::string general_help_output = std::string(expected_help_text) + "\n";

TEST(Entry, HelpAndVersionGoToStandardOutput) {
  VelnorRunner velnor;
  const std::vector<std::vector<std::string>> help_lines = {
      {}, {"help"}, {"--help"}, {"-h"}, {"--json"}, {"--server", "x"}, {"--company=a", "--full"}};
  for (const auto& words : help_lines) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, general_help_output);
    EXPECT_EQ(result.err, "");
  }
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--version"}, {"-V"}, {"version"}, {"version", "extra", "words"}, {"-V", "x"}}) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "velnor 0.1.35\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(Entry, FailuresAreOneLineOnStandardErrorWithStatusOne) {
  VelnorRunner velnor;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--server"}, "--server needs an address after it."},
      {{"tools", "--company"}, "--company needs a company's name after it."},
      {{"Tools"}, "velnor has no command called Tools. See them with: velnor help"},
      {{"--help", "search"}, "velnor has no command called --help. See them with: velnor help"},
      {{"-h", "x"}, "velnor has no command called -h. See them with: velnor help"},
      {{"--json=true"}, "velnor has no command called --json=true. See them with: velnor help"},
      {{"--", "x"}, "velnor has no command called --. See them with: velnor help"},
      {{"\xff"}, "A word on the command line is not valid UTF-8 text. Type it again in UTF-8."},
  };
  for (const auto& [words, message] : cases) {
    // Windows takes its words as UTF-16, where no such byte can be typed; Wine turns it into a
    // character. The Windows form, an unpaired surrogate, is refused through the same check.
    if (velnor_is_windows_program() && words.front() == "\xff") continue;
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + "\n");
  }
}

constexpr int closed = -1;

// Starts the command with standard output on the given descriptor (or closed), standard error in
// a file and no environment but the variables given, and gives its exit status and what it wrote
// there.
std::pair<int, std::string> run_once_with_output_on(int output, std::vector<std::string> argv_words,
                                                    std::vector<std::string> variables) {
  TempDir folder;
  const std::string errors = (folder.path() / "err").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) _exit(99);
    if (output == closed ? ::close(STDOUT_FILENO) != 0 : ::dup2(output, STDOUT_FILENO) < 0) {
      _exit(99);
    }
    std::vector<char*> argv;
    for (auto& word : argv_words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (auto& variable : variables)
      environment.push_back(variable.data());
    environment.push_back(nullptr);
    ::execve(argv[0], argv.data(), environment.data());
    _exit(98);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// Runs velnor with standard output on the given descriptor (or closed) and standard error in a
// file, and gives its exit status and what it wrote there. Like every other start in the tests, a
// start that Wine could not set up is made again, and Wine's own lines are kept out of the text.
std::pair<int, std::string> run_with_output_on(
    int output, const std::vector<std::string>& words,
    const std::map<std::string, std::string>& extra_variables = {}) {
  std::vector<std::string> argv_words = velnor_launcher();
  argv_words.push_back(velnor_binary());
  argv_words.insert(argv_words.end(), words.begin(), words.end());
  // No environment but what a launcher (Wine) needs to find its own state.
  std::vector<std::string> variables;
  for (const auto& [name, value] : extra_variables)
    variables.push_back(name + "=" + value);
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WINESERVER"}) {
    if (const char* value = std::getenv(name);
        value != nullptr && argv_words.size() > 1 + words.size()) {
      variables.push_back(std::string(name) + "=" + value);
    }
  }
  auto [status, err] = run_once_with_output_on(output, argv_words, variables);
  for (int again = 0;
       again < times_made_again_under_wine && wine_start_failure_status(err) == status; ++again) {
    note_wine_start_failure(argv_words, err);
    std::tie(status, err) = run_once_with_output_on(output, argv_words, variables);
  }
  RunResult result{status, "", std::move(err)};
  set_aside_wine_lines(argv_words, result);
  return {result.status, std::move(result.err)};
}

// Output that cannot be written is a failure: a full disk says why, a reader that went away needs
// no words, and neither kills the program or passes for success.
TEST(Entry, OutputThatCannotBeWrittenFailsTheCommand) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(run_with_output_on(full, {"--version"}),
            std::make_pair(1, std::string("velnor could not write its output: No space left on "
                                          "device.\n")));
  ::close(full);

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);  // nobody will ever read
  EXPECT_EQ(run_with_output_on(ends[1], {"help"}), std::make_pair(1, std::string()));
  ::close(ends[1]);

  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(run_with_output_on(null, {"--version"}), std::make_pair(0, std::string()));
  ::close(null);
}

// A closed standard output stays closed: nothing the program opens on the way (here the
// connection to the service) takes its place, so the list that cannot be written fails the
// command as on a full disk.
TEST(Entry, AClosedOutputFailsTheCommandThatNeedsTheService) {
  FakeService service;
  service.reply("/api/mcp", catalogue_reply(Json::array({{{"name", "t"}, {"title", "T"}}})));
  const std::map<std::string, std::string> key{{"VELNOR_KEY", "k"}};
  const std::vector<std::string> words{"--server", service.address(), "tools"};
  // The system's word for the failed write differs: a closed descriptor here, an I/O error
  // from Wine's C library for velnor.exe.
  const std::string reason =
      velnor_is_windows_program() ? "Input/output error" : "Bad file descriptor";
  EXPECT_EQ(run_with_output_on(closed, words, key),
            std::make_pair(1, "velnor could not write its output: " + reason + ".\n"));
  EXPECT_EQ(service.requests().size(), 1u);

  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(run_with_output_on(null, words, key), std::make_pair(0, std::string()));
  ::close(null);
}

}  // namespace
}  // namespace velnor::test_support
