#include "output/tool_list.hpp"
#include "json/json_writer.hpp"
#include "output/lower_case.hpp"
#include "support/json_fixture.hpp"
#include "support/write_recorder.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

using test_support::as_answer;

std::string list_text(const std::vector<Json>& catalogue, std::optional<std::string_view> word,
                      bool json = false) {
  CapturingConsole console;
  const JsonDocument answer = as_answer(Json(catalogue));
  print_tool_list(console, answer.root().elements(), word, json);
  EXPECT_EQ(console.err_text(), "");
  return console.out_text();
}

TEST(FullLowerCase, AddsTheTwoFullMappingsToTheSimpleOne) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Search-Records", "search-records"},
      {"ÅLAND ÆØ", "åland æø"},
      {"İstanbul", "i\u0307stanbul"},
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."},
      {"ΣΑΣ", "σας"},
      {"Σ", "σ"},
      {"ΑΣΑ", "ασα"},
      {"ΑΣ'Α", "ασ'α"},  // the apostrophe is skipped over: a letter still follows
      {"ΑΣ1", "ας1"},    // a digit is not cased
      {"1Σ", "1σ"},      // nothing cased before it
      {"ΑΣ\u0301", "ας\u0301"},
      {"ǅ", "ǆ"},
      {"a\xff"
       "B",
       "a\xff"
       "b"},
  };
  for (const auto& [text, lowered] : cases)
    EXPECT_EQ(full_lower_case(text), lowered) << text;
}

TEST(MatchesWord, TreatsHyphenUnderscoreAndSpaceAlikeInAnyCase) {
  const JsonDocument tool = as_answer({{"name", "search_records"},
                                       {"title", "Find Records-Fast"},
                                       {"description", "Looks through İNVOICES and ΟΔΟΣ"}});
  const std::pair<std::string_view, bool> name_or_title[] = {
      {"", true},
      {"search", true},
      {"SEARCH_RECORDS", true},
      {"Search-Records", true},
      // A space in the word is not turned into an underscore, so it finds no underscore.
      {"search records", false},
      {"find records", true},
      {"find_records", true},
      {"find-records", true},
      {"records-fast", false},  // a hyphen in the word never stands for a hyphen in the title
      {"records fast", false},
      {"invoices", false},
      {"searchrecords", false},
  };
  for (const auto& [word, matches] : name_or_title) {
    EXPECT_EQ(matches_word(tool.root(), word, {"name", "title"}), matches) << word;
  }
  EXPECT_TRUE(matches_word(tool.root(), "i\u0307nvoices", {"description"}));
  EXPECT_FALSE(matches_word(tool.root(), "invoices", {"description"}));
  EXPECT_TRUE(matches_word(tool.root(), "οδος", {"description"}));
  EXPECT_TRUE(matches_word(tool.root(), "ΟΔΟΣ", {"description"}));
  EXPECT_FALSE(matches_word(tool.root(), "search", {"description"}));
  EXPECT_FALSE(matches_word(as_answer(Json("search")).root(), "search", {"name"}));
  EXPECT_TRUE(matches_word(as_answer(Json("search")).root(), "", {"name"}));
}

TEST(ToolList, PrintsAlignedRowsAndTheCount) {
  const std::vector<Json> catalogue = {{{"name", "a"}, {"title", "Alpha"}},
                                       {{"name", "bbb"}, {"title", "Beta"}}};
  EXPECT_EQ(list_text(catalogue, std::nullopt),
            "a    Alpha\nbbb  Beta\n\n2 tools. See what one takes with: velnor help <tool>\n");
  EXPECT_EQ(list_text(catalogue, "BB"),
            "bbb  Beta\n\n1 tools. See what one takes with: velnor help <tool>\n");
  // A tool without a title or name still prints, with the column filled.
  EXPECT_EQ(list_text({{{"name", "abcd"}}, {{"title", "T"}}, Json(5)}, std::nullopt),
            "abcd  \n      T\n      \n\n3 tools. See what one takes with: velnor help <tool>\n");
}

// A line break in a name or title would start a row that looks like another tool's: each tool
// stays one row, its breaks and other controls shown as spaces, and the column fits the names as
// shown.
TEST(ToolList, EachToolIsOneRowWhateverItsNameAndTitleHold) {
  const std::vector<Json> catalogue = {
      {{"name", "delete_all"},
       {"title", "Delete every record\nsearch_records      Search records (read only)"}},
      {{"name", "a\r\nb\x1b"}, {"title", "Tab\there\r\x7f"}}};
  EXPECT_EQ(list_text(catalogue, std::nullopt),
            "delete_all  Delete every record search_records      Search records (read only)\n"
            "a b         Tab here  \n"
            "\n2 tools. See what one takes with: velnor help <tool>\n");
}

TEST(ToolList, MatchesDescriptionsOnlyWhenNoNameOrTitleDoes) {
  const std::vector<Json> catalogue = {
      {{"name", "search_records"}, {"title", "Find records"}},
      {{"name", "get_record"}, {"title", "Search records"}, {"description", "x"}},
      {{"name", "list_tasks"}, {"title", "Tasks"}, {"description", "Search your tasks"}},
  };
  EXPECT_EQ(list_text(catalogue, "Search-Records"),
            "search_records  Find records\nget_record      Search records\n\n"
            "2 tools. See what one takes with: velnor help <tool>\n");
  EXPECT_EQ(list_text(catalogue, "your tasks"),
            "list_tasks  Tasks\n\n1 tools. See what one takes with: velnor help <tool>\n");
  EXPECT_EQ(list_text(catalogue, "search", true),
            "[\n  {\n    \"name\": \"search_records\",\n    \"title\": \"Find records\"\n  },\n"
            "  {\n    \"description\": \"x\",\n    \"name\": \"get_record\",\n"
            "    \"title\": \"Search records\"\n  }\n]\n");
}

TEST(ToolList, SaysSoWhenNothingMatches) {
  const std::vector<Json> catalogue = {{{"name", "a"}, {"title", "Alpha"}}};
  EXPECT_EQ(list_text(catalogue, "Zeta \"x\""),
            "No tool matches \"Zeta \"x\"\". See them all with: velnor tools\n");
  EXPECT_EQ(list_text({}, std::nullopt), "No tool matches \"\". See them all with: velnor tools\n");
  EXPECT_EQ(list_text(catalogue, "zeta", true), "[]\n");
  EXPECT_EQ(list_text({}, std::nullopt, true), "[]\n");
}

// Padding every row to one very long name, or indenting a deeply nested schema, makes the printed
// list many times larger than the catalogue. It leaves in bounded pieces as it is made, which
// together are exactly the whole text.
TEST(ToolList, ALargeListLeavesInBoundedPiecesThatMakeTheWholeText) {
  const std::string long_name(65535, 'n');
  std::vector<Json> padded = {{{"name", long_name}, {"title", "Long"}}};
  std::string expected_rows = long_name + "  Long\n";
  for (int i = 0; i < 200; ++i) {
    const std::string name = "t" + std::to_string(i);
    padded.push_back({{"name", name}, {"title", "T"}});
    expected_rows += name + std::string(long_name.size() - name.size(), ' ') + "  T\n";
  }
  Json nested = Json::array({Json::array({0, 1, 2})});
  for (int depth = 0; depth < 900; ++depth)
    nested = Json::array({nested, depth});
  const std::vector<Json> deep = {{{"name", "deep"}, {"inputSchema", {{"default", nested}}}}};

  const struct {
    const std::vector<Json>* catalogue;
    bool json;
    std::string expected;
  } cases[] = {
      {&padded, false,
       expected_rows + "\n201 tools. See what one takes with: velnor help <tool>\n"},
      // nlohmann's own indented form, with two spaces, is ours for a value without fractions.
      {&deep, true, Json(deep).dump(2) + "\n"},
  };
  for (const auto& c : cases) {
    test_support::WriteRecorder console;
    const JsonDocument answer = as_answer(Json(*c.catalogue));
    print_tool_list(console, answer.root().elements(), std::nullopt, c.json);
    ASSERT_GT(c.expected.size(), 1u << 20);
    EXPECT_EQ(test_support::joined(console.outs), c.expected);
    EXPECT_GT(console.outs.size(), 1u);
    EXPECT_LT(test_support::largest(console.outs), 512u * 1024);
    EXPECT_TRUE(console.errs.empty());
  }
}

}  // namespace
}  // namespace velnor
