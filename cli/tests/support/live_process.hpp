#pragma once

#include "support/run_velnor.hpp"
#include "support/wine_log.hpp"

#include <sys/types.h>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::test_support {

// A program that runs while the test talks to it, with no standard input (or a file's) and both
// output streams read by the test as they come (for instance an address to open), so the test can
// act on them before the program ends. Every other way of starting a program in the tests goes
// through here.
class LiveProcess {
 public:
  // Starts argv[0] (looked up in PATH when it has no slash) with exactly the given environment,
  // or with this process's own when none is given, reading the file `standard_input`.
  LiveProcess(const std::vector<std::string>& argv,
              const std::optional<std::map<std::string, std::string>>& environment,
              const std::string& standard_input = "/dev/null");
  // Kills the program when the test did not wait for it to end.
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  // Waits up to `wait` for output, then reads all that has arrived; false once both streams have
  // ended.
  bool read_some(std::chrono::milliseconds wait);
  [[nodiscard]] const std::string& out() const { return result_.out; }
  [[nodiscard]] const std::string& err() const { return result_.err; }

  // Reads until standard error holds the marker or the time runs out; gives all of standard
  // error read so far.
  std::string wait_for_err(std::string_view marker, std::chrono::seconds limit);
  // Waits for the end (killing the program after the limit) and gives everything it printed.
  RunResult finish(std::chrono::seconds limit);
  // True once the program has ended (it is then reaped; finish still gives what it printed).
  bool has_exited();
  // The program's process (the launcher's, when velnor is started through one).
  [[nodiscard]] pid_t pid() const { return pid_; }
  // Asks the program to end, and kills it when it has not within the grace time.
  void terminate(std::chrono::seconds grace);
  // Kills the program at once (SIGKILL: it gets no chance to clean up) and waits for its end.
  void kill();

 private:
  void start();
  // Wine now and then fails to set up a process before any of the program has run (it cannot map
  // the memory every Windows process shares with the system) and ends it with status 1 and one
  // line of its own. The program never started, so it is started again, and the log of Wine's
  // lines notes it (support/wine_log.hpp). Returns whether it was.
  bool started_again_after_wine_failed();
  void reap(int options);
  void close_streams();

  std::vector<std::string> argv_;                              // as started, the launcher included
  std::optional<std::vector<std::string>> environment_lines_;  // none: this process's own
  std::string standard_input_;
  int starts_left_ = times_made_again_under_wine;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool reaped_ = false;
  int wait_status_ = 0;
  RunResult result_;
};

}  // namespace velnor::test_support
