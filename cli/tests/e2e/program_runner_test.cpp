// How the tests start programs when Wine fails to set one up: Wine writes one line of its own and
// exits with status 1 before the program has run, so the program is started again; anything else a
// program ends with is what the test sees.
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::test_support {
namespace {

constexpr const char* wine_start_failure =
    "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018";

struct Case {
  const char* what;
  int failed_starts;          // how many starts end as a Wine set-up failure before one runs
  const char* other_failure;  // instead, standard error of a status-1 end of the program's own
  int status;
  int starts;
};

// Points the log of Wine's lines at a file of the test's own for as long as it lives, and puts
// back what the run had (the Wine runs keep their log there).
class OwnWineLog {
 public:
  explicit OwnWineLog(std::string path) : path_(std::move(path)) {
    if (const char* value = std::getenv(variable)) before_ = value;
    ::setenv(variable, path_.c_str(), 1);
  }
  ~OwnWineLog() {
    if (before_) {
      ::setenv(variable, before_->c_str(), 1);
    } else {
      ::unsetenv(variable);
    }
  }
  OwnWineLog(const OwnWineLog&) = delete;
  OwnWineLog& operator=(const OwnWineLog&) = delete;
  [[nodiscard]] std::string text() const {
    std::ifstream file(path_);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  static constexpr const char* variable = "VELNOR_WINE_LOG";
  std::string path_;
  std::optional<std::string> before_;
};

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(ProgramRunner, StartsAProgramAgainOnlyWhenWineCouldNotSetItUp) {
  const Case cases[] = {
      {"one failed set-up", 1, nullptr, 0, 2},
      {"three failed set-ups", 3, nullptr, 0, 4},
      {"set-up failing every time", 100, nullptr, 1, 4},
      {"the program's own failure", 0, "nope", 1, 1},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const OwnWineLog log((folder.path() / "wine.log").string());
    const std::string starts_file = (folder.path() / "starts").string();
    // Counts its starts in a file, then fails as Wine does until it has failed often enough.
    const std::string script =
        std::string("echo >> \"$1\"; n=$(wc -l < \"$1\"); ") +
        (c.other_failure != nullptr
             ? "echo " + std::string(c.other_failure) + " >&2; exit 1"
             : "if [ \"$n\" -le " + std::to_string(c.failed_starts) + " ]; then echo '" +
                   wine_start_failure + "' >&2; exit 1; fi; echo ran");
    const auto result =
        run_program({"/bin/sh", "-c", script, "sh", starts_file}, {{"PATH", "/usr/bin:/bin"}});
    std::ifstream starts(starts_file);
    const auto lines =
        std::count(std::istreambuf_iterator<char>(starts), std::istreambuf_iterator<char>(), '\n');
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(lines, c.starts) << c.what;
    EXPECT_EQ(result.out, c.status == 0 ? "ran\n" : "") << c.what;
    // Wine's line goes to the log, never to what the test compares.
    EXPECT_EQ(result.err, c.other_failure != nullptr ? std::string(c.other_failure) + "\n" : "")
        << c.what;
    const std::string noted = log.text();
    EXPECT_EQ(count_of(noted, "started again"), static_cast<std::size_t>(c.starts - 1)) << c.what;
    // A program that never got going is noted as a failure without a word; one that said why is
    // not.
    EXPECT_EQ(count_of(noted, "(nothing written)"),
              static_cast<std::size_t>(c.other_failure == nullptr && c.status != 0))
        << c.what;
  }
}

}  // namespace
}  // namespace velnor::test_support
