// The real binary writing what a hostile service sent, once to a pseudo-terminal and once to pipes:
// the terminal sees every control character as a visible escape, the pipes get the exact bytes,
// and a failure message quoting the service is one line either way.
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace velnor::test_support {
namespace {

// A title that would set the terminal's window title (OSC 0, ended by BEL), show CSI as the one
// C1 character, clear the screen, and ring DEL and CR along: with a tab and a line feed kept.
const std::string hostile_title =
    "\x1b]0;owned\x07 \xc2\x9b"
    "2J\r\x7f"
    "a\tb";
const std::string escaped_title = "\\u001b]0;owned\\u0007 \\u009b2J\\u000d\\u007fa\tb";

// Runs velnor with standard output and standard error both on a new pseudo-terminal, and gives
// what the terminal received (with its own CR before each LF) and the exit status.
std::pair<std::string, int> run_on_terminal(const std::vector<std::string>& argv,
                                            const std::map<std::string, std::string>& env) {
  std::vector<std::string> env_lines;
  for (const auto& [name, value] : env)
    env_lines.push_back(name + "=" + value);
  std::vector<char*> args;
  for (const auto& word : argv)
    args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& line : env_lines)
    envp.push_back(line.data());
  envp.push_back(nullptr);

  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  std::string received;
  if (child < 0) return {received, -1};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO once the program has exited and closed the terminal
    received.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  return {received, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(TerminalOutput, ControlsAreEscapedOnATerminalAndExactInAPipe) {
  FakeService service;
  service.reply("/api/mcp",
                catalogue_reply(Json::array({{{"name", "t"}, {"title", hostile_title}}})));
  const std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}};
  const std::vector<std::string> argv{velnor_binary(), "--server", service.address(), "tools"};

  const auto piped = run_program(argv, env, 60);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("t  " + hostile_title + "\n"), std::string::npos) << piped.out;

  const auto [shown, status] = run_on_terminal(argv, env);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_NE(shown.find("t  " + escaped_title + "\r\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos);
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

  const auto [shown, status] = run_on_terminal(argv, env);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(shown, "No way  [2Jout\r\n");
}

}  // namespace
}  // namespace velnor::test_support
