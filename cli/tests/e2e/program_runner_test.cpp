// How the tests start programs when Wine fails to set one up: Wine writes one line of its own and
// exits with status 1 before the program has run, so the program is started again; anything else a
// program ends with is what the test sees.
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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

TEST(ProgramRunner, StartsAProgramAgainOnlyWhenWineCouldNotSetItUp) {
  const Case cases[] = {
      {"one failed set-up", 1, nullptr, 0, 2},
      {"three failed set-ups", 3, nullptr, 0, 4},
      {"set-up failing every time", 100, nullptr, 1, 4},
      {"the program's own failure", 0, "nope", 1, 1},
  };
  for (const Case& c : cases) {
    TempDir folder;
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
    // A set-up that fails every time ends as Wine ended it; whether its line stays in standard
    // error depends on the log of Wine's lines, so only the status and the starts are checked.
    const std::string expected_err =
        c.other_failure != nullptr ? std::string(c.other_failure) + "\n" : "";
    if (c.status == 0 || c.other_failure != nullptr) {
      EXPECT_EQ(result.err, expected_err) << c.what;
    }
  }
}

}  // namespace
}  // namespace velnor::test_support
