// velnor login with its standard input on a pseudo-terminal, as over a remote shell: the person
// may paste the address the browser ended on, while the loopback listener keeps waiting for the
// browser itself. (A pipe or no input at all, as in the Login tests, leaves the sign-in as it was.)
#include "support/browser_redirect.hpp"
#include "support/fake_service.hpp"
#include "support/keychain_entries.hpp"
#include "support/run_velnor.hpp"
#include "support/skip_unless_ci.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace velnor::test_support {
namespace {

using namespace std::chrono_literals;

const std::string pasted_code = "pasted-Code_7";
const std::string terminal_access_token = "at-from-terminal";
const std::string terminal_refresh_token = "rt-from-terminal";
const std::string hint_end = "and press Enter.\r\n";
const std::string not_the_address = "That is not the address of this sign in.";
const std::string wrong_state_message =
    "This sign in was not started by this window of Velnor CLI. Start again from the app.";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// velnor running with all three standard streams on a pseudo-terminal that does not echo, so
// that whatever of a pasted line shows up on it was written by velnor itself.
class TerminalVelnor {
 public:
  // In the background, velnor runs in a process group of its own, as a shell's `velnor login &`:
  // the terminal is still its standard input, but it may not read it. Before a shell, velnor runs
  // in the foreground with the terminal echoing what is typed, and a shell reads the line typed
  // after velnor has ended and shows it as "next read:[...]".
  enum class Job { foreground, background, before_a_shell };
  TerminalVelnor(const std::vector<std::string>& words,
                 const std::map<std::string, std::string>& environment, Job job = Job::foreground) {
    // Through VELNOR_UNDER_TEST's launcher, if it names one.
    std::vector<std::string> argv;
    if (job == Job::before_a_shell) {
      argv = {"/bin/sh", "-c",
              "\"$@\"; echo 'velnor ended'; IFS= read -r line; echo \"next read:[$line]\"", "sh"};
    }
    const auto launcher = velnor_launcher();
    argv.insert(argv.end(), launcher.begin(), launcher.end());
    argv.push_back(velnor_binary());
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<std::string> env_lines;
    for (const auto& [name, value] : environment)
      env_lines.push_back(name + "=" + value);
    std::vector<char*> args;
    for (auto& word : argv)
      args.push_back(word.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& line : env_lines)
      envp.push_back(line.data());
    envp.push_back(nullptr);

    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      // The terminal's usual settings, lines edited as a person types them, but without echo.
      termios settings{};
      ::tcgetattr(STDIN_FILENO, &settings);
      if (job != Job::before_a_shell) settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
      if (job == Job::background) {
        // The session's leader stays the terminal's foreground job and passes on the status.
        const pid_t velnor = ::fork();
        if (velnor > 0) {
          int status = 0;
          ::waitpid(velnor, &status, 0);
          ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
        }
        if (velnor == 0) ::setpgid(0, 0);
      }
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  ~TerminalVelnor() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
  }
  TerminalVelnor(const TerminalVelnor&) = delete;
  TerminalVelnor& operator=(const TerminalVelnor&) = delete;

  [[nodiscard]] const std::string& shown() const { return shown_; }

  // Reads what velnor shows until the condition holds or 30 seconds pass; false when it did not.
  template <typename Condition>
  bool wait_until(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!condition(shown_)) {
      if (std::chrono::steady_clock::now() > end || !read_some()) return condition(shown_);
    }
    return true;
  }
  bool wait_for(const std::string& marker, std::size_t times = 1) {
    return wait_until([&](const std::string& shown) { return count_of(shown, marker) >= times; });
  }

  void type(const std::string& text) const {
    ASSERT_EQ(::write(terminal_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Reads to the end and gives the exit status (-1 when velnor did not exit by itself in time).
  int finish() {
    wait_until([](const std::string&) { return false; });
    int status = 0;
    // Once velnor has closed the terminal it is on its way out; otherwise the time ran out.
    if (!closed_) ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return closed_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // False once velnor has closed the terminal (EIO after it exited).
  bool read_some() {
    pollfd ready{terminal_, POLLIN, 0};
    const int count = ::poll(&ready, 1, 1000);
    if (count < 0) return errno == EINTR;
    if (count == 0) return true;
    char buffer[4096];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    shown_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
  bool reaped_ = false;
  bool closed_ = false;
  std::string shown_;
};

class LoginFromTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!keychain) VELNOR_SKIP_UNLESS_CI(why_no_keychain());
    service.reply("/api/mcp/oauth/register", Reply::json(Json{{"client_id", "c1"}}, 201));
    service.reply("/api/mcp/oauth/token",
                  Reply::json(Json{{"access_token", terminal_access_token},
                                   {"refresh_token", terminal_refresh_token},
                                   {"expires_in", 7200}}));
    velnor.set_env("VELNOR_SERVER", service.address());
    velnor.inherit_env("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    if (keychain) (void)keychain->clear(service.address());
  }

  // Starts `velnor login --no-browser` and waits for the line that offers pasting; then the
  // state of the address shown and the listener's port are known.
  void start() {
    running.emplace(std::vector<std::string>{"login", "--no-browser"}, velnor.environment());
    ASSERT_TRUE(running->wait_for(hint_end)) << running->shown();
    state = query_value(running->shown(), "state");
    ASSERT_EQ(state.size(), 32u) << running->shown();
    const auto registrations = service.requests_to("/api/mcp/oauth/register");
    ASSERT_EQ(registrations.size(), 1u);
    const std::string redirect = registrations.front().json()["redirect_uris"][0];
    callback = redirect + "?";
    port = std::stoi(redirect.substr(std::string("http://127.0.0.1:").size()));
  }

  // The codes sent to the token endpoint.
  [[nodiscard]] std::vector<std::string> exchanged_codes() const {
    std::vector<std::string> codes;
    for (const auto& request : service.requests_to("/api/mcp/oauth/token"))
      codes.push_back(request.json().value("code", ""));
    return codes;
  }

  FakeService service;
  VelnorRunner velnor;
  std::shared_ptr<const KeychainEntries> keychain = velnor_keychain();
  std::optional<TerminalVelnor> running;
  std::string state;
  std::string callback;
  int port = 0;
};

TEST_F(LoginFromTerminal, APastedAddressSignsInAfterWrongLinesAreAnswered) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string query = "code=" + pasted_code + "&state=" + state;
  EXPECT_NE(running->shown().find("If your browser is on another computer, sign in there, then "
                                  "paste here the address it ends on (it starts with " +
                                  callback + ") " + hint_end),
            std::string::npos)
      << running->shown();

  // Each line that is not this sign in's address is answered, and the wait goes on.
  const std::vector<std::string> wrong_lines = {
      "",
      "http://localhost:" + std::to_string(port) + "/callback?" + query,
      "http://127.0.0.1:" + std::to_string(port + 1) + "/callback?" + query,
      "http://127.0.0.1:" + std::to_string(port) + "/other?" + query,
  };
  const std::string answer =
      not_the_address + " Paste the one that starts with " + callback + "\r\n";
  for (std::size_t i = 0; i < wrong_lines.size(); ++i) {
    running->type(wrong_lines[i] + "\n");
    ASSERT_TRUE(running->wait_for(answer, i + 1)) << running->shown();
  }

  running->type("  " + callback + query + "\n");
  EXPECT_EQ(running->finish(), 0) << running->shown();
  EXPECT_TRUE(running->shown().ends_with(hint_end + answer + answer + answer + answer +
                                         "Signed in to Velnor. Try: velnor whoami\r\n"))
      << running->shown();
  EXPECT_EQ(exchanged_codes(), std::vector<std::string>{pasted_code});
  EXPECT_EQ(running->shown().find(pasted_code), std::string::npos) << "velnor showed the code";
  const auto stored = keychain->lookup(service.address());
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(stored->find("\"access_token\":\"" + terminal_access_token + "\""), std::string::npos);
}

TEST_F(LoginFromTerminal, APastedAddressWithAnotherStateFailsAndStoresNothing) {
  const std::string earlier =
      R"({"client_id":"old","access_token":"old-a","refresh_token":"old-r","expires_at":5})";
  ASSERT_TRUE(keychain->store(service.address(), earlier));
  ASSERT_NO_FATAL_FAILURE(start());
  // Another state of the same length: the last character changed, whatever it was.
  std::string other_state = state;
  other_state.back() = other_state.back() == 'X' ? 'Y' : 'X';
  running->type(callback + "code=" + pasted_code + "&state=" + other_state + "\n");
  EXPECT_EQ(running->finish(), 1) << running->shown();
  EXPECT_TRUE(running->shown().ends_with(hint_end + wrong_state_message + "\r\n"))
      << running->shown();
  EXPECT_TRUE(exchanged_codes().empty());
  EXPECT_EQ(keychain->lookup(service.address()), earlier);
}

TEST_F(LoginFromTerminal, TheBrowserStillSignsInWhenItReachesTheListenerFirst) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string page = send_redirect(port, "/callback?code=browser-Code&state=" + state);
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  EXPECT_EQ(running->finish(), 0) << running->shown();
  EXPECT_TRUE(running->shown().ends_with(hint_end + "Signed in to Velnor. Try: velnor whoami\r\n"))
      << running->shown();
  EXPECT_EQ(exchanged_codes(), std::vector<std::string>{"browser-Code"});
}

// What was pasted and not read by velnor (here a line not yet ended when the browser's redirect
// wins) is thrown away when velnor ends: the shell after it reads only what is typed after that.
TEST_F(LoginFromTerminal, APasteLeftUnreadNeverReachesTheShell) {
  running.emplace(std::vector<std::string>{"login", "--no-browser"}, velnor.environment(),
                  TerminalVelnor::Job::before_a_shell);
  ASSERT_TRUE(running->wait_for(hint_end)) << running->shown();
  state = query_value(running->shown(), "state");
  const auto registrations = service.requests_to("/api/mcp/oauth/register");
  ASSERT_EQ(registrations.size(), 1u);
  const std::string redirect = registrations.front().json()["redirect_uris"][0];
  port = std::stoi(redirect.substr(std::string("http://127.0.0.1:").size()));

  // The terminal echoes the text once it holds it, unread until its line ends.
  const std::string pasted = redirect + "?code=" + pasted_code + "&state=" + state;
  running->type(pasted);
  ASSERT_TRUE(running->wait_for(pasted)) << running->shown();
  const std::string page = send_redirect(port, "/callback?code=browser-Code&state=" + state);
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  ASSERT_TRUE(running->wait_for("velnor ended\r\n")) << running->shown();
  EXPECT_NE(running->shown().find("Signed in to Velnor."), std::string::npos) << running->shown();

  running->type("typed after velnor\n");
  EXPECT_EQ(running->finish(), 0) << running->shown();
  EXPECT_NE(running->shown().find("next read:[typed after velnor]\r\n"), std::string::npos)
      << running->shown();
  EXPECT_EQ(exchanged_codes(), std::vector<std::string>{"browser-Code"});
}

// A job in the background is stopped when it reads its terminal: velnor then neither offers
// pasting nor reads what is typed, and signs in through the listener as without a terminal.
TEST_F(LoginFromTerminal, InTheBackgroundTheTerminalIsLeftAlone) {
  running.emplace(std::vector<std::string>{"login", "--no-browser"}, velnor.environment(),
                  TerminalVelnor::Job::background);
  ASSERT_TRUE(running->wait_for("\r\n\r\n", 2)) << running->shown();
  state = query_value(running->shown(), "state");
  const auto registrations = service.requests_to("/api/mcp/oauth/register");
  ASSERT_EQ(registrations.size(), 1u);
  const std::string redirect = registrations.front().json()["redirect_uris"][0];
  port = std::stoi(redirect.substr(std::string("http://127.0.0.1:").size()));

  running->type("typed while velnor waits in the background\n");
  const std::string page = send_redirect(port, "/callback?code=browser-Code&state=" + state);
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  EXPECT_EQ(running->finish(), 0) << running->shown();
  EXPECT_EQ(running->shown().find("another computer"), std::string::npos) << running->shown();
  EXPECT_EQ(exchanged_codes(), std::vector<std::string>{"browser-Code"});
}

}  // namespace
}  // namespace velnor::test_support
