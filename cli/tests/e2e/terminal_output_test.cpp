// The real binary writing what a hostile service sent, once to a pseudo-terminal and once to pipes:
// the terminal sees every control character as a visible escape, the pipes get the exact bytes,
// and a failure message quoting the service is one line either way.
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>

namespace velnor::test_support {
namespace {

// A title that would set the terminal's window title (OSC 0, ended by BEL), show CSI as the one
// C1 character, clear the screen, and ring DEL and CR along: with a tab and a line feed kept.
const std::string hostile_title =
    "\x1b]0;owned\x07 \xc2\x9b"
    "2J\r\x7f"
    "a\tb";
const std::string escaped_title = "\\u001b]0;owned\\u0007 \\u009b2J\\u000d\\u007fa\tb";
// A right-to-left override, which would show the text after it backwards.
const std::string reversing = "\u202eexe.txt";
const std::string escaped_reversing = "\\u202eexe.txt";

// Which of velnor's output streams are on the terminal; any other goes to a file.
enum class OnTerminal { both, output_only, error_only };

struct TerminalRun {
  std::string shown;  // what the terminal received (with its own CR before each LF)
  std::string filed;  // what the stream not on the terminal wrote
  int status = -1;
};

// Runs velnor with its streams on a new pseudo-terminal, but for the one that `on_terminal` puts
// into a file, and gives what each received and the exit status.
TerminalRun run_on_terminal(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env,
                            OnTerminal on_terminal = OnTerminal::both) {
  std::vector<std::string> env_lines;
  for (const auto& [name, value] : env)
    env_lines.push_back(name + "=" + value);
  // A build of velnor is started through VELNOR_UNDER_TEST's launcher, if it names one.
  std::vector<std::string> words;
  if (is_velnor_build(argv.front())) words = velnor_launcher();
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const auto& word : words)
    args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& line : env_lines)
    envp.push_back(line.data());
  envp.push_back(nullptr);
  TempDir folder;
  const std::string file = (folder.path() / "stream").string();

  TerminalRun run;
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (on_terminal != OnTerminal::both) {
      const int filed = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const int stream = on_terminal == OnTerminal::output_only ? STDERR_FILENO : STDOUT_FILENO;
      if (filed < 0 || ::dup2(filed, stream) < 0) ::_exit(126);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  if (child < 0) return run;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the program has exited and closed the terminal
    run.shown.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(file);
  run.filed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// A tool's result, as it came: exact in a pipe, every control escaped on a terminal. (The tool
// list shows names and titles on one line, so there the controls are spaces already.)
TEST(TerminalOutput, ControlsAreEscapedOnATerminalAndExactInAPipe) {
  FakeService service;
  service.on("/api/mcp", [](const RecordedRequest& request) {
    if (request.json().value("method", "") == "tools/list") {
      return catalogue_reply(Json::array({{{"name", "t"}}}));
    }
    return Reply::rpc_result(
        {{"content", Json::array({{{"type", "text"}, {"text", hostile_title}}})}});
  });
  const std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}};
  const std::vector<std::string> argv{velnor_binary(), "--server", service.address(), "call", "t"};

  const auto piped = run_program(argv, env, 60);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, hostile_title + "\n");

  const auto [shown, filed, status] = run_on_terminal(argv, env);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_EQ(shown, escaped_title + "\r\n");
}

// The service's error text in a failure message: one line on every stream, the controls in it
// escaped too on a terminal (none are left to escape once they are spaces).
TEST(TerminalOutput, AServiceErrorIsOneLineOnEveryStream) {
  FakeService service;
  service.reply(
      "/api/mcp",
      Reply::json(Json{{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"error", {{"code", -32000}, {"message", "No\r\nway\n\x1b[2Jout"}}}}));
  const std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}};
  const std::vector<std::string> argv{velnor_binary(), "--server", service.address(), "tools"};

  const auto piped = run_program(argv, env, 60);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "No way  [2Jout\n");

  const auto [shown, filed, status] = run_on_terminal(argv, env);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(shown, "No way  [2Jout\r\n");
}

// Each stream asks for itself whether it is a terminal: a tool's error result on standard error is
// escaped on a terminal while the output goes to a file exactly, and the other way round.
TEST(TerminalOutput, EachStreamIsEscapedOnlyWhenItIsATerminal) {
  const std::string text = hostile_title + reversing;
  const std::string escaped = escaped_title + escaped_reversing;
  FakeService service;
  const Json item = {{"type", "text"}, {"text", text}};
  const Json failed = {{"isError", true}, {"content", Json::array({item})}};
  const Json done = {{"content", Json::array({item})}};
  service.on("/api/mcp", [&](const RecordedRequest& request) {
    if (request.json().value("method", "") == "tools/list") {
      return catalogue_reply(Json::array({{{"name", "fails"}}, {{"name", "works"}}}));
    }
    return Reply::rpc_result(request.json()["params"].value("name", "") == "fails" ? failed : done);
  });
  const std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}};
  const auto argv = [&](const std::string& tool) {
    return std::vector<std::string>{velnor_binary(), "--server", service.address(), "call", tool};
  };

  const auto error_on_terminal = run_on_terminal(argv("fails"), env, OnTerminal::error_only);
  EXPECT_EQ(error_on_terminal.status, 1);
  EXPECT_EQ(error_on_terminal.shown, escaped + "\r\n");
  EXPECT_EQ(error_on_terminal.filed, "");

  const auto error_in_file = run_on_terminal(argv("fails"), env, OnTerminal::output_only);
  EXPECT_EQ(error_in_file.status, 1);
  EXPECT_EQ(error_in_file.shown, "");
  EXPECT_EQ(error_in_file.filed, text + "\n");

  const auto output_on_terminal = run_on_terminal(argv("works"), env, OnTerminal::output_only);
  EXPECT_EQ(output_on_terminal.status, 0);
  EXPECT_EQ(output_on_terminal.shown, escaped + "\r\n");

  const auto output_in_file = run_on_terminal(argv("works"), env, OnTerminal::error_only);
  EXPECT_EQ(output_in_file.status, 0);
  EXPECT_EQ(output_in_file.shown, "");
  EXPECT_EQ(output_in_file.filed, text + "\n");
}

}  // namespace
}  // namespace velnor::test_support
