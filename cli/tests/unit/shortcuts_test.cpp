#include "main/shortcuts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velnor {
namespace {

const Shortcut& row(std::string_view command) {
  const auto found =
      std::find_if(SHORTCUTS.begin(), SHORTCUTS.end(),
                   [&](const Shortcut& shortcut) { return shortcut.command == command; });
  EXPECT_NE(found, SHORTCUTS.end()) << command;
  return *found;
}

using Words = std::vector<std::string>;

TEST(WordsToFlags, PlainWordsFillTheParametersInOrder) {
  const struct {
    std::string_view command;
    Words words;
    Words flags;
  } cases[] = {
      {"search", {"acme", "corp"}, {"--query", "acme corp"}},
      {"search", {}, {}},
      {"search", {"smith", "--limit", "5"}, {"--query", "smith", "--limit", "5"}},
      // A first word that starts a flag leaves every word to the tool's own checks.
      {"search", {"--limit", "5", "smith"}, {"--limit", "5", "smith"}},
      {"search", {"-x"}, {"--query", "-x"}},
      {"search", {"-"}, {"--query", "-"}},
      {"search", {"a", "--", "b"}, {"--query", "a", "--", "b"}},
      {"search", {"a", "", "b"}, {"--query", "a  b"}},
      {"record", {"invoices", "12"}, {"--table", "invoices", "--record_id", "12"}},
      {"record", {"invoices", "12", "34"}, {"--table", "invoices", "--record_id", "12 34"}},
      {"record", {"invoices"}, {"--table", "invoices"}},
      {"docs", {"jobs", "7", "--json-ish"}, {"--table", "jobs", "--record_id", "7", "--json-ish"}},
      {"tasks", {}, {}},
      {"tasks", {"--open"}, {"--open"}},
      {"whoami", {"--", "x"}, {"--", "x"}},
  };
  for (const auto& [command, words, flags] : cases) {
    const auto result = words_to_flags(row(command), words);
    ASSERT_TRUE(result.has_value()) << command << " " << ::testing::PrintToString(words);
    EXPECT_EQ(*result, flags) << command << " " << ::testing::PrintToString(words);
  }
}

TEST(WordsToFlags, ShortcutsWithoutParametersRefusePlainWords) {
  for (const std::string_view command :
       {"whoami", "workspace", "companies", "tasks", "time", "invoices"}) {
    const auto result = words_to_flags(row(command), Words{"mine", "all", "--x"});
    ASSERT_FALSE(result.has_value()) << command;
    EXPECT_EQ(result.error(),
              "This command takes no words, only flags. \"mine\" was not expected.");
  }
}

TEST(Shortcuts, TableNamesTheToolsOfTheEverydayCommands) {
  const std::pair<std::string_view, std::string_view> tools[] = {
      {"whoami", "get_workspace"},  {"workspace", "get_workspace"}, {"companies", "list_companies"},
      {"search", "search_records"}, {"record", "get_record"},       {"docs", "list_documents"},
      {"tasks", "list_tasks"},      {"time", "list_my_time"},       {"invoices", "find_invoices"},
  };
  ASSERT_EQ(SHORTCUTS.size(), std::size(tools));
  for (std::size_t i = 0; i < SHORTCUTS.size(); ++i) {
    EXPECT_EQ(SHORTCUTS[i].command, tools[i].first);
    EXPECT_EQ(SHORTCUTS[i].tool, tools[i].second);
  }
}

}  // namespace
}  // namespace velnor
