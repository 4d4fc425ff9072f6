#include "support/wine_log.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace velnor::test_support {
namespace {

// Wine's own lines begin with the thread's number in hex, the class and the channel:
// "0124:err:module:...". Its fatal messages begin "wine: " and stay in place, as a user sees them.
bool is_wine_line(std::string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])) != 0)
    ++digits;
  if (digits < 4 || digits >= line.size() || line[digits] != ':') return false;
  const std::string_view rest = line.substr(digits + 1);
  for (std::string_view kind : {"err:", "warn:", "fixme:", "trace:"}) {
    if (rest.starts_with(kind)) return true;
  }
  return false;
}

// Appends in one write, so that the lines of tests running side by side do not mix.
void append_to(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

void set_aside_wine_lines(const std::vector<std::string>& argv, RunResult& result) {
  const char* log = std::getenv("VELNOR_WINE_LOG");
  if (log == nullptr || *log == '\0') return;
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

  std::string entry = "== status " + std::to_string(result.status) +
                      (silent_failure ? " (nothing written)" : "") + ":";
  for (const std::string& word : argv)
    entry += " " + word;
  entry += "\n" + wine_lines;
  append_to(log, entry);
}

}  // namespace velnor::test_support
