/*
 * Runs demo/server.js under node as a child process and learns its address from what it prints.
 * The constructor blocks until that line arrives or throws, so a finished object has an address
 * and a port. Log queries then go through read_log, which first takes in new output and hands back
 * the whole standard error since the start, so counts and line numbers run from the process's
 * first line.
 */
#include "interop/demo_service.hpp"

#include <filesystem>
#include <stdexcept>
#include <utility>

namespace velnor::test_support {
namespace {

std::filesystem::path demo_folder() {
  return std::filesystem::path(VELNOR_SOURCE_DIR) / "demo";
}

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
  try {
    process_ = std::make_unique<LiveProcess>(argv, std::nullopt);
  } catch (const std::runtime_error&) {
    throw std::runtime_error("could not start node for the demo service");
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (address_.empty() && std::chrono::steady_clock::now() < deadline) {
    process_->read_some(std::chrono::milliseconds(100));
    const std::string& out = process_->out();
    std::size_t start = 0;
    while (address_.empty()) {
      const std::size_t end = out.find('\n', start);
      // A line without its newline waits for the next read: half an address would give a wrong
      // port.
      if (end == std::string::npos) break;
      const std::string line = out.substr(start, end - start);
      if (line.starts_with("http://127.0.0.1:")) address_ = line;
      start = end + 1;
    }
    // Checked after the scan, so an address already read counts even if the process has exited.
    if (address_.empty() && process_->has_exited()) break;
  }
  if (address_.empty()) {
    process_->read_some(std::chrono::milliseconds(0));
    const std::string reason = process_->err();
    // The destructor does not run when the constructor throws, so the process is ended here.
    process_->terminate(std::chrono::seconds(5));
    throw std::runtime_error("the demo service did not start: " + reason);
  }
  port_ = std::stoi(address_.substr(std::string("http://127.0.0.1:").size()));
}

DemoService::~DemoService() {
  process_->terminate(std::chrono::seconds(5));
}

const std::string& DemoService::read_log(std::chrono::milliseconds wait) {
  process_->read_some(wait);
  return process_->err();
}

std::string DemoService::log() {
  return read_log(std::chrono::milliseconds(0));
}

std::vector<std::string> DemoService::log_lines(std::size_t from) {
  const std::string& log = read_log(std::chrono::milliseconds(0));
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only lines closed by a newline are taken; a half-written last line shows up in a later call.
  for (std::size_t end = log.find('\n'); end != std::string::npos;
       start = end + 1, end = log.find('\n', start)) {
    std::string line = log.substr(start, end - start);
    if (line.starts_with("[demo] ")) line.erase(0, 7);
    lines.push_back(std::move(line));
  }
  // With three lines, from = 2 gives the last one and from = 3 gives none.
  if (from >= lines.size()) return {};
  return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

std::size_t DemoService::log_count(std::string_view text) {
  const std::string& log = read_log(std::chrono::milliseconds(0));
  std::size_t count = 0;
  // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
  for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}

// Counts from the start of the log, so waiting for a second appearance takes times = 2, not
// another call with 1.
bool DemoService::wait_for_log(std::string_view text, std::size_t times) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (log_count(text) < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    read_log(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace velnor::test_support
