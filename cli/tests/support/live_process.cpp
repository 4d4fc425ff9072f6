#include "support/live_process.hpp"

#include "support/wine_log.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace velnor::test_support {
namespace {

// A pipe whose ends close on exec, so that the program keeps only the ends dup2 gives it.
class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~Pipe() {
    for (int end : ends_) {
      if (end >= 0) ::close(end);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  [[nodiscard]] int write_end() const { return ends_[1]; }
  // Hands the read end over to the caller, who closes it.
  int release_read_end() { return std::exchange(ends_[0], -1); }

 private:
  int ends_[2] = {-1, -1};
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// NUL-terminated pointer arrays over strings that outlive them, as exec wants them.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& word : words)
    pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

LiveProcess::LiveProcess(const std::vector<std::string>& argv,
                         const std::optional<std::map<std::string, std::string>>& environment,
                         const std::string& standard_input) {
  std::vector<std::string> words = argv;
  std::optional<std::map<std::string, std::string>> program_environment = environment;
  // velnor under test may need a program to start it (Wine for velnor.exe), which in turn needs
  // its own variables: every start of velnor comes through here, so all tests run it alike.
  if (!words.empty() && is_velnor_build(words.front())) {
    const std::vector<std::string> launcher = velnor_launcher();
    words.insert(words.begin(), launcher.begin(), launcher.end());
    if (!launcher.empty() && program_environment) {
      for (const auto& [name, value] : launcher_environment())
        program_environment->emplace(name, value);
    }
  }
  argv_ = std::move(words);
  if (program_environment) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : *program_environment)
      lines.push_back(name + "=" + value);
    environment_lines_ = std::move(lines);
  }
  standard_input_ = standard_input;
  start();
}

void LiveProcess::start() {
  std::vector<char*> argv_pointers = pointers_to(argv_);
  std::optional<std::vector<char*>> env_pointers;
  if (environment_lines_) env_pointers = pointers_to(*environment_lines_);

  Pipe out;
  Pipe err;
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, standard_input_.c_str(), O_RDONLY,
                                   0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err.write_end(), STDERR_FILENO);
  if (posix_spawnp(&pid_, argv_.front().c_str(), actions.get(), nullptr, argv_pointers.data(),
                   env_pointers ? env_pointers->data() : environ) != 0) {
    throw std::runtime_error("could not start " + argv_.front());
  }
  reaped_ = false;
  wait_status_ = 0;
  result_ = {};
  out_fd_ = out.release_read_end();
  err_fd_ = err.release_read_end();
  // The write ends close with the pipes here, so the streams end when the program does.
}

bool LiveProcess::started_again_after_wine_failed() {
  if (starts_left_ == 0 || !result_.out.empty()) return false;
  const auto wine_status = wine_start_failure_status(result_.err);
  if (!wine_status) return false;
  // Wine writes that line and exits at once; the program itself never ran.
  reap(0);
  if (!WIFEXITED(wait_status_) || WEXITSTATUS(wait_status_) != *wine_status) return false;
  --starts_left_;
  note_wine_start_failure(argv_, result_.err);
  start();
  return true;
}

LiveProcess::~LiveProcess() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
  close_streams();
}

void LiveProcess::close_streams() {
  for (int* fd : {&out_fd_, &err_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void LiveProcess::reap(int options) {
  if (reaped_) return;
  rusage usage{};
  pid_t got = 0;
  while ((got = ::wait4(pid_, &wait_status_, options, &usage)) < 0 && errno == EINTR) {
  }
  if (got == pid_) {
    reaped_ = true;
    result_.peak_memory_kib = usage.ru_maxrss;
  }
}

bool LiveProcess::read_some(std::chrono::milliseconds wait) {
  int timeout = static_cast<int>(wait.count());
  // Read until neither stream has anything more right now, or a few MiB have come: a program
  // that never stops printing must not keep the caller from its time limit.
  for (int round = 0; round < 64 && (out_fd_ >= 0 || err_fd_ >= 0); ++round) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (::poll(fds, 2, timeout) <= 0) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? out_fd_ : err_fd_) = -1;
      }
    }
    timeout = 0;
  }
  if (out_fd_ < 0 && err_fd_ < 0) return started_again_after_wine_failed();
  return true;
}

std::string LiveProcess::wait_for_err(std::string_view marker, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (result_.err.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end) {
    if (!read_some(std::chrono::milliseconds(50))) break;
  }
  return result_.err;
}

RunResult LiveProcess::finish(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  while (read_some(std::chrono::milliseconds(50))) {
    if (!killed && std::chrono::steady_clock::now() > end) {
      ::kill(pid_, SIGKILL);
      killed = true;
    }
  }
  reap(0);
  result_.status = WIFEXITED(wait_status_) && !killed ? WEXITSTATUS(wait_status_) : -1;
  set_aside_wine_lines(argv_, result_);
  return result_;
}

bool LiveProcess::has_exited() {
  reap(WNOHANG);
  return reaped_;
}

void LiveProcess::terminate(std::chrono::seconds grace) {
  if (!reaped_) ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!has_exited()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      reap(0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close_streams();
}

void LiveProcess::kill() {
  if (!reaped_) ::kill(pid_, SIGKILL);
  reap(0);
  close_streams();
}

}  // namespace velnor::test_support
