#include "system/browser_launcher.hpp"
#include "support/run_velnor.hpp"
#include "system/linux/close_open_descriptors.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace velnor::test_support {
namespace {

using namespace std::chrono_literals;

TEST(BrowserCommand, RunsBrowserWhenSetElseTheDesktopOpener) {
  const std::string address = "https://velnor.test/connect/authorize?a=1&b=2";
  MapEnvironment none;
  EXPECT_EQ(browser_command(none, address), (std::vector<std::string>{"xdg-open", address}));
  MapEnvironment empty;
  empty.set("BROWSER", "");
  EXPECT_EQ(browser_command(empty, address), (std::vector<std::string>{"xdg-open", address}));
  // The whole value names the program: it is not split or read as shell text.
  MapEnvironment set;
  set.set("BROWSER", "/opt/my browser/run");
  EXPECT_EQ(browser_command(set, address),
            (std::vector<std::string>{"/opt/my browser/run", address}));
}

std::string wait_for_file(const std::filesystem::path& path) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path)) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::sleep_for(20ms);
  }
  return "(the browser never ran)";
}

TEST(BrowserLauncher, StartsTheBrowserDetachedWithOnlyTheAddress) {
  TempDir folder;
  const auto script = folder.path() / "browser";
  const auto seen = folder.path() / "seen";
  {
    std::ofstream out(script);
    // What the browser was given is noted before the script opens any file of its own.
    out << "#!/bin/sh\n"
           "streams=\"$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done)\"\n"
           "open_fds=\"$(ls /proc/$$/fd | tr '\\n' ' ')\"\n"
           "ignored=\"$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\"\n"
           "{ echo \"$#\"; for word in \"$@\"; do echo \"[$word]\"; done\n"
           "  echo \"$streams\"; echo \"$open_fds\"; echo \"$ignored\"; } > \"" +
               seen.string() +
               ".tmp\"\n"
               "mv \"" +
               seen.string() + ".tmp\" \"" + seen.string() + "\"\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  // A descriptor of ours that is not close-on-exec must still not reach the browser.
  const int leaked = ::dup2(STDOUT_FILENO, 77);
  ASSERT_EQ(leaked, 77);

  // velnor ignores SIGPIPE for itself; the browser must not inherit that.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);

  MapEnvironment env;
  env.set("BROWSER", script.string());
  SystemBrowserLauncher launcher(env);
  const std::string address =
      "https://velnor.test/connect/authorize?a=1&b=$(touch " + folder.path().string() + "/x) c;d";
  launcher.open(address);
  ::close(leaked);
  ::sigaction(SIGPIPE, &before, nullptr);

  // Nothing is left for this process to reap: the go-between has been waited for and the
  // browser is not a child of ours.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  const std::string report = wait_for_file(seen);
  std::istringstream lines(report);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "1");
  std::getline(lines, line);
  EXPECT_EQ(line, "[" + address + "]");
  for (int fd = 0; fd < 3; ++fd) {
    std::getline(lines, line);
    EXPECT_EQ(line, "/dev/null") << "descriptor " << fd;
  }
  std::getline(lines, line);
  EXPECT_EQ((" " + line).find(" 77 "), std::string::npos) << line;
  std::getline(lines, line);
  const unsigned long long ignored_signals = std::stoull(line, nullptr, 16);
  EXPECT_EQ(ignored_signals & (1ULL << (SIGPIPE - 1)), 0u) << line;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "x"));
}

TEST(BrowserLauncher, AMissingBrowserIsQuietlyIgnored) {
  MapEnvironment env;
  env.set("BROWSER", "/nonexistent/browser");
  SystemBrowserLauncher launcher(env);
  launcher.open("https://velnor.test/");
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Where the C library has no close-from action (before glibc 2.34), every descriptor of ours open
// at the start is closed one by one, however high its number, and the standard streams stay.
TEST(BrowserLauncher, WithoutACloseFromActionEachOpenDescriptorIsClosed) {
  ASSERT_EQ(::dup2(STDOUT_FILENO, 77), 77);
  ASSERT_EQ(::dup2(STDOUT_FILENO, 1000), 1000);
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
  const bool added = close_each_open_descriptor(&actions, STDERR_FILENO + 1);
  std::vector<std::string> words = {
      "sh", "-c",
      "for fd in 77 1000; do [ -e /proc/$$/fd/$fd ] && exit 1; done; [ -e /proc/$$/fd/2 ]"};
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started = ::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(77);
  ::close(1000);
  ASSERT_TRUE(added);
  ASSERT_EQ(started, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace velnor::test_support
