#include "main/help_text.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

namespace velnor::testing {
namespace {

const std::string help_output = std::string(help_text) + "\n";

TEST(Entry, HelpAndVersionGoToStandardOutput) {
  VelnorRunner velnor;
  const std::vector<std::vector<std::string>> help_lines = {
      {}, {"help"}, {"--help"}, {"-h"}, {"--json"}, {"--server", "x"}, {"--company=a", "--full"}};
  for (const auto& words : help_lines) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, help_output);
    EXPECT_EQ(result.err, "");
  }
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--version"}, {"-V"}, {"version"}, {"version", "extra", "words"}, {"-V", "x"}}) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "velnor 0.1.35\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(Entry, FailuresAreOneLineOnStandardErrorWithStatusOne) {
  VelnorRunner velnor;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--server"}, "--server needs an address after it."},
      {{"tools", "--company"}, "--company needs a company's name after it."},
      {{"Tools"}, "velnor has no command called Tools. See them with: velnor help"},
      {{"--help", "search"}, "velnor has no command called --help. See them with: velnor help"},
      {{"-h", "x"}, "velnor has no command called -h. See them with: velnor help"},
      {{"--json=true"}, "velnor has no command called --json=true. See them with: velnor help"},
      {{"--", "x"}, "velnor has no command called --. See them with: velnor help"},
      {{"\xff"}, "A word on the command line is not valid UTF-8 text. Type it again in UTF-8."},
  };
  for (const auto& [words, message] : cases) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + "\n");
  }
}

}  // namespace
}  // namespace velnor::testing
