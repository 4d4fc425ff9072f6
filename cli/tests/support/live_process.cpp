#include "support/live_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace velnor::testing {

LiveProcess::LiveProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  if (pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::vector<std::string> env_lines;
  for (const auto& [name, value] : environment)
    env_lines.push_back(name + "=" + value);
  std::vector<char*> env_pointers;
  for (auto& line : env_lines)
    env_pointers.push_back(line.data());
  env_pointers.push_back(nullptr);
  std::vector<std::string> words = argv;
  std::vector<char*> argv_pointers;
  for (auto& word : words)
    argv_pointers.push_back(word.data());
  argv_pointers.push_back(nullptr);

  const int spawned = posix_spawn(&pid_, words.front().c_str(), &actions, nullptr,
                                  argv_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (spawned != 0) {
    ::close(out_fd_);
    ::close(err_fd_);
    throw std::runtime_error("could not start " + argv.front());
  }
}

LiveProcess::~LiveProcess() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

// Reads what is there on either stream; false once both have ended.
bool LiveProcess::read_some(std::chrono::milliseconds wait) {
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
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
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
  result_.status = WIFEXITED(status) && !killed ? WEXITSTATUS(status) : -1;
  return result_;
}

}  // namespace velnor::testing
