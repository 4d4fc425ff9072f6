#pragma once

#include "support/run_velnor.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace velnor::test_support {

// A socket at a session bus address that never answers: either it accepts connections and never
// says a word (a stopped bus daemon whose connections were already accepted), or it listens and
// never accepts them (a stopped daemon with a queue of connects behind it).
class SilentBus {
 public:
  enum class Shape { accepts_and_stays_silent, never_accepts };

  explicit SilentBus(Shape shape);
  ~SilentBus();
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;

  // The value for DBUS_SESSION_BUS_ADDRESS.
  [[nodiscard]] std::string address() const { return "unix:path=" + path_; }

 private:
  TempDir folder_;
  std::string path_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::vector<int> accepted_;
  std::thread thread_;
};

}  // namespace velnor::test_support
