#include "interop/demo_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace velnor::testing {
namespace {

std::filesystem::path demo_folder() {
  return std::filesystem::path(VELNOR_SOURCE_DIR) / "demo";
}

// A pipe whose ends close on exec, so that the service keeps only the ends dup2 gives it.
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

}  // namespace

std::string DemoService::missing_reason() {
  if (!std::filesystem::exists(demo_folder() / "node_modules" / "@modelcontextprotocol" / "sdk")) {
    return "demo/node_modules is missing: run npm ci in demo/ to test against the demo service";
  }
  return "";
}

DemoService::DemoService(std::string key, const std::vector<std::string>& extra_options)
    : key_(std::move(key)) {
  const std::string server = (demo_folder() / "server.js").string();
  std::vector<std::string> argv = {"node", server, "--port", "0", "--key", key_};
  argv.insert(argv.end(), extra_options.begin(), extra_options.end());
  std::vector<char*> argv_pointers;
  for (auto& word : argv)
    argv_pointers.push_back(word.data());
  argv_pointers.push_back(nullptr);

  {
    Pipe out;
    Pipe err;
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write_end(), STDERR_FILENO);
    if (posix_spawnp(&pid_, "node", actions.get(), nullptr, argv_pointers.data(), environ) != 0) {
      pid_ = -1;
      throw std::runtime_error("could not start node for the demo service");
    }
    out_fd_ = out.release_read_end();
    err_fd_ = err.release_read_end();
  }  // the write ends close here, so the streams end when the service does

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (address_.empty() && std::chrono::steady_clock::now() < deadline) {
    read_available(std::chrono::milliseconds(100));
    std::size_t start = 0;
    while (address_.empty()) {
      const std::size_t end = out_.find('\n', start);
      if (end == std::string::npos) break;
      const std::string line = out_.substr(start, end - start);
      if (line.starts_with("http://127.0.0.1:")) address_ = line;
      start = end + 1;
    }
    int status = 0;
    if (address_.empty() && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
  }
  if (address_.empty()) {
    stop();
    throw std::runtime_error("the demo service did not start: " + err_);
  }
  port_ = std::stoi(address_.substr(std::string("http://127.0.0.1:").size()));
}

DemoService::~DemoService() {
  stop();
}

void DemoService::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
  out_fd_ = -1;
  err_fd_ = -1;
}

void DemoService::read_available(std::chrono::milliseconds wait) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  int timeout = static_cast<int>(wait.count());
  // Read until neither stream has anything more right now.
  while (poll(fds, 2, timeout) > 0) {
    bool got_any = false;
    char buffer[8192];
    for (auto& fd : fds) {
      if (fd.fd < 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
      if (got > 0) {
        (fd.fd == out_fd_ ? out_ : err_).append(buffer, static_cast<std::size_t>(got));
        got_any = true;
      } else if (got == 0 || errno != EINTR) {
        fd.fd = -1;  // that stream has ended
      }
    }
    if (!got_any) break;
    timeout = 0;
  }
}

std::string DemoService::log() {
  read_available(std::chrono::milliseconds(0));
  return err_;
}

std::vector<std::string> DemoService::log_lines(std::size_t from) {
  read_available(std::chrono::milliseconds(0));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = err_.find('\n'); end != std::string::npos;
       start = end + 1, end = err_.find('\n', start)) {
    std::string line = err_.substr(start, end - start);
    if (line.starts_with("[demo] ")) line.erase(0, 7);
    lines.push_back(std::move(line));
  }
  if (from >= lines.size()) return {};
  return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

std::size_t DemoService::log_count(std::string_view text) {
  read_available(std::chrono::milliseconds(0));
  std::size_t count = 0;
  for (auto at = err_.find(text); at != std::string::npos; at = err_.find(text, at + 1))
    ++count;
  return count;
}

bool DemoService::wait_for_log(std::string_view text, std::size_t times) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (log_count(text) < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    read_available(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace velnor::testing
