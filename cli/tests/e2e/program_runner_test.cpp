// How the tests start programs when Wine fails to set one up: Wine writes a line of its own and
// exits before the program has run, so the program is started again; anything else a program ends
// with is what the test sees.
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

// Wine's two ways of failing to set a program up, each with the status it then exits with.
constexpr const char* shared_memory_failure =
    "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018";
constexpr const char* dll_init_failure =
    "0258:err:module:LdrInitializeThunk \"CRYPT32.dll\" failed to initialize, aborting\n"
    "0258:err:module:LdrInitializeThunk Initializing dlls for L\"Z:\\\\velnor.exe\" failed, "
    "status c0000142";
// What a program says of a failure of its own.
constexpr std::string_view own_failure = "nope";

struct Case {
  const char* what;
  const char* failure;  // standard error of each failed start
  int failure_status;
  int failed_starts;  // how many starts end that way before one runs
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
      {"one failed set-up", shared_memory_failure, 1, 1, 0, 2},
      {"three failed set-ups", shared_memory_failure, 1, 3, 0, 4},
      {"set-up failing every time", shared_memory_failure, 1, 100, 1, 4},
      {"a DLL of Wine's that would not initialize", dll_init_failure, 66, 1, 0, 2},
      {"Wine's line with another status", dll_init_failure, 1, 1, 1, 1},
      {"the program's own failure", own_failure.data(), 1, 100, 1, 1},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const OwnWineLog log((folder.path() / "wine.log").string());
    const std::string starts_file = (folder.path() / "starts").string();
    // Counts its starts in a file, then fails as given until it has failed often enough.
    const std::string script = "echo >> \"$1\"; n=$(wc -l < \"$1\"); if [ \"$n\" -le " +
                               std::to_string(c.failed_starts) + " ]; then printf '%s\\n' '" +
                               c.failure + "' >&2; exit " + std::to_string(c.failure_status) +
                               "; fi; echo ran";
    const auto result =
        run_program({"/bin/sh", "-c", script, "sh", starts_file}, {{"PATH", "/usr/bin:/bin"}});
    std::ifstream starts(starts_file);
    const auto lines =
        std::count(std::istreambuf_iterator<char>(starts), std::istreambuf_iterator<char>(), '\n');
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(lines, c.starts) << c.what;
    EXPECT_EQ(result.out, c.status == 0 ? "ran\n" : "") << c.what;
    // Wine's lines go to the log, never to what the test compares.
    const bool own = c.failure == own_failure;
    EXPECT_EQ(result.err, own ? std::string(own_failure) + "\n" : "") << c.what;
    const std::string noted = log.text();
    EXPECT_EQ(count_of(noted, "started again"), static_cast<std::size_t>(c.starts - 1)) << c.what;
    // A program that ended with only Wine's lines is noted as a failure without a word; one that
    // said why is not.
    EXPECT_EQ(count_of(noted, "(nothing written)"), static_cast<std::size_t>(!own && c.status != 0))
        << c.what;
  }
}

}  // namespace
}  // namespace velnor::test_support
