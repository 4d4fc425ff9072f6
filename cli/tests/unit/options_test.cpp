/*
 * Checks how scan_options splits the words of a command line into global options and the command
 * words left for the command itself. Options are picked out before, between or after the command
 * words, which keep their order. A missing value or a word that is not UTF-8 fails the whole scan
 * with a message instead of a partial result.
 */
#include "main/options.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

// The words given and what must come out of them. A std::nullopt option was not given at all,
// which differs from the empty string that "--server=" gives.
struct ScanCase {
  std::vector<std::string> words;
  std::optional<std::string> server;
  std::optional<std::string> company;
  bool json;
  std::vector<std::string> command_words;
};

TEST(ScanOptions, FindsGlobalOptionsAnywhereAndKeepsTheRestInOrder) {
  // A separate value is the next word whatever it looks like, so "--server --json" makes "--json"
  // the address and leaves json false. When an option is repeated the last one wins. "--company="
  // has its empty value already and does not take "--a". Near misses such as "--JSON" or
  // "--json=true" stay command words.
  const ScanCase cases[] = {
      {{"--server", "--json", "tools"}, "--json", std::nullopt, false, {"tools"}},
      {{"--server", "a", "--server", "b", "tools"}, "b", std::nullopt, false, {"tools"}},
      {{"--server=", "tools"}, "", std::nullopt, false, {"tools"}},
      {{"tools", "--json"}, std::nullopt, std::nullopt, true, {"tools"}},
      {{"--json", "tools", "--json"}, std::nullopt, std::nullopt, true, {"tools"}},
      {{"call", "x", "--company=", "--a", "1"}, std::nullopt, "", false, {"call", "x", "--a", "1"}},
      {{"call", "--company", "--json"}, std::nullopt, "--json", false, {"call"}},
      {{"--company=Acme=1", "--company", "B"}, std::nullopt, "B", false, {}},
      {{"--JSON", "--json=true", "--", "-h", "--server-x"},
       std::nullopt,
       std::nullopt,
       false,
       {"--JSON", "--json=true", "--", "-h", "--server-x"}},
  };
  for (const auto& c : cases) {
    const auto scanned = scan_options(c.words);
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(scanned->options.server, c.server);
    EXPECT_EQ(scanned->options.company, c.company);
    EXPECT_EQ(scanned->options.json, c.json);
    EXPECT_EQ(scanned->command_words, c.command_words);
  }
}

TEST(ScanOptions, FlagOptionsAreSetByTheirExactWords) {
  const std::vector<std::string> words = {"login", "--full", "--no-browser"};
  const auto scanned = scan_options(words);
  ASSERT_TRUE(scanned.has_value());
  EXPECT_TRUE(scanned->options.full);
  EXPECT_TRUE(scanned->options.no_browser);
  EXPECT_FALSE(scanned->options.json);
}

TEST(ScanOptions, AnOptionWithoutItsValueFails) {
  // As the last word, the option has nothing left to take as its value.
  EXPECT_EQ(scan_options(std::vector<std::string>{"tools", "--server"}).error(),
            "--server needs an address after it.");
  EXPECT_EQ(scan_options(std::vector<std::string>{"--company"}).error(),
            "--company needs a company's name after it.");
}

// A word that is not UTF-8 is refused wherever it stands, the values of the options included: they
// end up in the keychain's attributes and in the request body.
TEST(ScanOptions, RefusesAWordThatIsNotUtf8WhereverItStands) {
  const std::string refused =
      "A word on the command line is not valid UTF-8 text. Type it again in UTF-8.";
  for (const std::vector<std::string>& words : {
           // The byte 0xff occurs nowhere in valid UTF-8. The cases put it in a command word, in a
           // value given as its own word and in a value after "=". The vector type is spelled out
           // because the loop could not deduce it from nested braces.
           std::vector<std::string>{"\xff"},
           std::vector<std::string>{"tools", "--server", "http://127.0.0.1:1/\xff"},
           std::vector<std::string>{"search", "q", "--company", "Acme \xff"},
           std::vector<std::string>{"search", "q", "--company=Acme \xff"},
       }) {
    const auto scanned = scan_options(words);
    ASSERT_FALSE(scanned) << words.back();
    EXPECT_EQ(scanned.error(), refused);
  }
}

}  // namespace
}  // namespace velnor
