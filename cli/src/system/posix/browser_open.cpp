#include "system/browser_launcher.hpp"
#include "system/posix/spawn_streams_only.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace velnor {
namespace {

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

bool streams_to_null(posix_spawn_file_actions_t* actions) {
  return posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
}

// Nothing of ours reaches the browser but the three streams: not the callback socket, not a
// connection to the service. It also starts a session of its own, so that a Ctrl-C meant for
// velnor does not close it, and with SIGPIPE as the system gives it: velnor ignores that signal for
// itself, and an ignored signal would carry over into the browser.
bool close_the_rest(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes) {
  sigset_t defaulted;
  if (sigemptyset(&defaulted) != 0 || sigaddset(&defaulted, SIGPIPE) != 0 ||
      posix_spawnattr_setsigdefault(attributes, &defaulted) != 0) {
    return false;
  }
  return spawn_with_streams_only(actions, attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

std::vector<std::string> process_environment_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

bool names_heed_case() {
  return true;
}

// Every POSIX desktop has an opener program (desktop_opener_program), so the shell is never asked.
void open_with_shell(std::string_view /*address*/) {}

void start_browser(const std::vector<std::string>& words,
                   const std::vector<std::string>& environment) {
  std::vector<std::string> words_copy = words;
  std::vector<char*> argv;
  for (auto& word : words_copy)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_copy = environment;
  std::vector<char*> envp;
  for (auto& entry : environment_copy)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Everything the start needs is prepared here, so that the go-between process below does
  // nothing but start the browser and leave.
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return;
  if (!streams_to_null(actions.get()) || !close_the_rest(actions.get(), attributes.get())) return;

  // The browser is started by a short-lived go-between, which exits at once and is reaped here;
  // the browser is then nobody's child of ours and is reaped by the system when it ends, so
  // waiting for the redirect leaves no zombie behind and the browser may outlive velnor.
  const pid_t go_between = ::fork();
  if (go_between < 0) return;
  if (go_between == 0) {
    pid_t browser = 0;
    const int started = posix_spawnp(&browser, argv.front(), actions.get(), attributes.get(),
                                     argv.data(), envp.data());
    ::_exit(started == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(go_between, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace velnor
