#pragma once

#include "support/run_velnor.hpp"

#include <sys/types.h>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::testing {

// A program that runs while the test talks to it: the test reads its standard error as it comes
// (for instance an address to open) and acts on it before the program ends.
class LiveProcess {
 public:
  LiveProcess(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& environment);
  // Kills the program when the test did not wait for it to end.
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  // Reads until standard error holds the marker or the time runs out; gives all of standard
  // error read so far.
  std::string wait_for_err(std::string_view marker, std::chrono::seconds limit);
  // Waits for the end (killing the program after the limit) and gives everything it printed.
  RunResult finish(std::chrono::seconds limit);

 private:
  bool read_some(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool ended_ = false;
  RunResult result_;
};

}  // namespace velnor::testing
