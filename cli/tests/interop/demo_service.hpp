#pragma once

#include "support/live_process.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::test_support {

// The demo Velnor service (demo/server.js on the official MCP SDK), run by node on 127.0.0.1 with
// a port of the system's choice for the life of this object.
class DemoService {
 public:
  // Starts the service with the demo key and the extra options; throws when it does not come up.
  explicit DemoService(std::string key, const std::vector<std::string>& extra_options = {});
  ~DemoService();
  DemoService(const DemoService&) = delete;
  DemoService& operator=(const DemoService&) = delete;

  // The address it printed, such as http://127.0.0.1:40123.
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] const std::string& key() const { return key_; }
  // Everything the service has logged on its standard error so far, one line per request.
  [[nodiscard]] std::string log();
  // Waits a few seconds at most until the text appears in the log at least `times` times; true
  // when it did. The service logs a request just after its answer is out, so a line may trail.
  [[nodiscard]] bool wait_for_log(std::string_view text, std::size_t times = 1);
  // The log's lines from the given one on, without their "[demo] " mark.
  [[nodiscard]] std::vector<std::string> log_lines(std::size_t from = 0);
  // How often the text appears in the log so far.
  [[nodiscard]] std::size_t log_count(std::string_view text);

  // Why the service cannot run here (its packages are not installed), or empty when it can.
  static std::string missing_reason();

 private:
  // Reads what the service has printed within `wait`; gives its whole log so far.
  const std::string& read_log(std::chrono::milliseconds wait);

  std::string key_;
  std::unique_ptr<LiveProcess> process_;
  std::string address_;
  int port_ = 0;
};

}  // namespace velnor::test_support
