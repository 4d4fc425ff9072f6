#include "support/wine_log.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace velnor::test_support {
namespace {

// Wine's own lines begin with the thread's number in hex, the class and the channel:
// "0124:err:module:...". Before a process has its first thread, the number is missing:
// "err:virtual:virtual_alloc_first_teb ...". Its fatal messages begin "wine: " and stay in place,
// as a user sees them.
bool is_wine_line(std::string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])) != 0)
    ++digits;
  std::string_view rest = line;
  if (digits >= 4 && digits < line.size() && line[digits] == ':') rest = line.substr(digits + 1);
  for (std::string_view kind : {"err:", "warn:", "fixme:", "trace:"}) {
    if (!rest.starts_with(kind)) continue;
    // The channel, then the function, then a space: "err:virtual:virtual_alloc_first_teb ".
    const std::size_t channel_end = rest.find(':', kind.size());
    const std::size_t function_end = rest.find(' ', kind.size());
    return channel_end != std::string_view::npos && function_end != std::string_view::npos &&
           channel_end < function_end;
  }
  return false;
}

// The log the scripts named, or null when they named none.
const char* log_path() {
  const char* log = std::getenv("VELNOR_WINE_LOG");
  return log != nullptr && *log != '\0' ? log : nullptr;
}

// Appends in one write, so that the lines of tests running side by side do not mix: a heading
// with the command, then the lines given. Nothing without a log.
void append_entry(const std::string& heading, const std::vector<std::string>& argv,
                  std::string_view lines) {
  const char* log = log_path();
  if (log == nullptr) return;
  std::string entry = "== " + heading + ":";
  for (const std::string& word : argv)
    entry += " " + word;
  entry += "\n";
  entry += lines;
  if (!entry.ends_with('\n')) entry += '\n';
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, entry.data(), entry.size());
  ::close(fd);
}

}  // namespace

void set_aside_wine_lines(const std::vector<std::string>& argv, RunResult& result) {
  if (log_path() == nullptr) return;
  std::string kept;
  std::string wine_lines;
  std::string_view rest = result.err;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    const std::string_view line = rest.substr(0, length);
    (is_wine_line(line) ? wine_lines : kept).append(line);
    rest.remove_prefix(length);
  }
  result.err = std::move(kept);
  const bool silent_failure = result.status != 0 && result.out.empty() && result.err.empty();
  if (wine_lines.empty() && !silent_failure) return;
  append_entry(
      "status " + std::to_string(result.status) + (silent_failure ? " (nothing written)" : ""),
      argv, wine_lines);
}

std::optional<int> wine_start_failure_status(std::string_view standard_error) {
  // Each is an error line Wine writes just before it ends the process.
  for (std::string_view place : {":virtual_alloc_first_teb ", ":virtual_map_user_shared_data "}) {
    if (standard_error.find(place) != std::string_view::npos) return 1;
  }
  if (standard_error.find(":LdrInitializeThunk Initializing dlls for ") != std::string_view::npos &&
      standard_error.find(" failed, status c0000142") != std::string_view::npos) {
    return 0xc0000142 & 0xff;
  }
  return std::nullopt;
}

void note_wine_start_failure(const std::vector<std::string>& argv,
                             std::string_view standard_error) {
  append_entry("Wine could not set the program up; started again", argv, standard_error);
}

bool lost_its_status_at_exit(const RunResult& result) {
  return result.status == 127 &&
         result.err.find("Inconsistency detected by ld.so: dl-fini.c") != std::string::npos;
}

void note_lost_status(const std::vector<std::string>& argv, std::string_view standard_error) {
  append_entry("the process lost its exit status as it ended; run again", argv, standard_error);
}

}  // namespace velnor::test_support
