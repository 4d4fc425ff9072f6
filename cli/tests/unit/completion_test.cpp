#include "main/completion.hpp"

#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velnor {
namespace {

using Words = std::vector<std::string>;

// A catalogue with one tool of each kind of flag: a text, a whole number, a boolean, a list, a
// choice, one with an underscore, and one with a dash, which no flag can reach (a flag's dashes
// become underscores); and tools without flags, and names no shell word can hold.
constexpr std::string_view catalogue_text = R"({"tools": [
  {"name": "search_records", "title": "Search records",
   "inputSchema": {"properties": {
     "query": {"type": "string"}, "limit": {"type": "integer"}, "open": {"type": "boolean"},
     "tags": {"type": "array"}, "status": {"enum": ["open", "closed", "in progress", 3]},
     "record_id": {}, "odd-name": {}}}},
  {"name": "get_record", "inputSchema": {"properties": {"table": {}, "record_id": {}}}},
  {"name": "list_tasks", "inputSchema": {"properties": {}}},
  {"name": "free_form"},
  {"name": "two\nlines"},
  {"title": "no name"}
]})";

// The candidates for a line, sorted, and how often the catalogue was asked for, and with which
// server.
struct Asked {
  Words offered;
  int fetches = 0;
  std::optional<std::string> server;
};

Asked complete(const Words& typed, bool reachable = true) {
  const JsonDocument answer = test_support::read_document(catalogue_text);
  const JsonValue* tools = answer.root().find("tools");
  Asked asked;
  const ToolSource source = [&](const GlobalOptions& options) -> std::span<const JsonValue> {
    ++asked.fetches;
    asked.server = options.server;
    if (!reachable) return {};
    return tools->elements();
  };
  asked.offered = completion_candidates(typed, source);
  std::sort(asked.offered.begin(), asked.offered.end());
  return asked;
}

const Words all_options = {"--company", "--full", "--json", "--no-browser", "--server"};

Words with_options(Words words) {
  words.insert(words.end(), all_options.begin(), all_options.end());
  std::sort(words.begin(), words.end());
  return words;
}

struct Case {
  Words typed;  // the words after "velnor"; the last is the word being completed
  Words offered;
};

TEST(Completion, CommandWordsAndOptionsNeedNoCatalogue) {
  const Case cases[] = {
      {{""},
       {"call", "companies", "docs", "help", "invoices", "login", "logout", "record", "search",
        "tasks", "time", "tools", "use", "version", "whoami", "workspace"}},
      {{"ca"}, {"call"}},
      {{"co"}, {"companies"}},
      {{"--json", "lo"}, {"login", "logout"}},
      {{"--server", "http://x", "--json", "wh"}, {"whoami"}},
      {{"Ca"}, {}},  // compared case-sensitively, as the dispatch does
      {{"__"}, {}},  // the completion's own word is hidden
      // Only a word that begins with "-" is offered the options and the dashed command words.
      {{"--"}, with_options({"--help", "--version"})},
      {{"-"}, with_options({"-h", "-V", "--help", "--version"})},
      {{"tools", "--"}, all_options},
      {{"login", "--n"}, {"--no-browser"}},
      // An option on the line is not offered again.
      {{"--json", "--full", "tools", "--"}, {"--company", "--no-browser", "--server"}},
      {{"--company=Acme", "--server", "s", "tools", "--"}, {"--full", "--json", "--no-browser"}},
      // The value of --company or --server is for the person to type.
      {{"--server", ""}, {}},
      {{"--company", "--j"}, {}},
      {{"tools", "--company", ""}, {}},
      {{"--server=ht"}, {}},
      {{"--company="}, {}},
      // Commands without words of their own offer nothing else.
      {{"tools", ""}, {}},
      {{"use", ""}, {}},
      {{"help", "search_records", ""}, {}},
      {{"nonsense", ""}, {}},
  };
  for (const auto& [typed, offered] : cases) {
    const Asked asked = complete(typed);
    EXPECT_EQ(asked.offered, offered) << ::testing::PrintToString(typed);
    EXPECT_EQ(asked.fetches, 0) << ::testing::PrintToString(typed);
  }
}

TEST(Completion, ToolNamesAfterCallAndHelp) {
  const Case cases[] = {
      {{"call", ""}, {"free_form", "get_record", "list_tasks", "search_records"}},
      {{"help", "se"}, {"search_records"}},
      {{"--json", "call", "--company", "Acme", "g"}, {"get_record"}},
      {{"call", "x"}, {}},
  };
  for (const auto& [typed, offered] : cases) {
    EXPECT_EQ(complete(typed).offered, offered) << ::testing::PrintToString(typed);
  }
  // A dash begins an option, never a tool's name: no request for that.
  const Asked dashed = complete({"call", "--"});
  EXPECT_EQ(dashed.offered, all_options);
  EXPECT_EQ(dashed.fetches, 0);
}

TEST(Completion, TheCatalogueComesFromTheServerOnTheLine) {
  EXPECT_EQ(complete({"--server", "http://a", "--server=http://b", "call", ""}).server, "http://b");
  EXPECT_EQ(complete({"call", "search_records", "--server", "http://c", "--l"}).server, "http://c");
  EXPECT_EQ(complete({"call", ""}).server, std::nullopt);
}

TEST(Completion, FlagsOfTheToolAfterCall) {
  const Words search_flags = {"--input",     "--limit",  "--open", "--query",
                              "--record_id", "--status", "--tags"};
  const Case cases[] = {
      {{"call", "search_records", ""}, search_flags},
      {{"call", "search_records", "--"}, with_options(search_flags)},
      {{"call", "search_records", "--l"}, {"--limit"}},
      {{"call", "search_records", "--o"}, {"--open"}},
      // A flag given is not offered again, whichever way its name was written; a list's flag is,
      // since each item takes it again.
      {{"call", "search_records", "--query", "x", "--tags", "a", "--record-id", "7", "--"},
       with_options({"--input", "--limit", "--open", "--status", "--tags"})},
      {{"call", "search_records", "--limit=5", "--open", "--q"}, {"--query"}},
      // After a flag that needs a value: that value. A choice offers its items (the shell's script
      // quotes each as one word); anything else is for the person to type.
      {{"call", "search_records", "--status", ""}, {"3", "closed", "in progress", "open"}},
      {{"call", "search_records", "--status", "c"}, {"closed"}},
      {{"call", "search_records", "--limit", ""}, {}},
      // A boolean needs no value, so its next word may be the next flag.
      {{"call", "search_records", "--open", "--l"}, {"--limit"}},
      {{"call", "search_records", "--open", ""},
       {"--input", "--limit", "--query", "--record_id", "--status", "--tags"}},
      // --input takes the next word whatever it is; after it, the flags again.
      {{"call", "search_records", "--input", ""}, {}},
      {{"call", "search_records", "--input", "--l"}, {}},
      {{"call", "search_records", "--input", "{}", "--l"}, {"--limit"}},
      // --input= holds its JSON in its own word: the next word is a flag again.
      {{"call", "search_records", "--input={}", "--l"}, {"--limit"}},
      {{"call", "search_records", "--input=", "--q"}, {"--query"}},
      {{"search", "--input={\"query\":\"x\"}", "--l"}, {"--limit"}},
      // A tool without a property list takes any flag, one with an empty list none: --input only.
      {{"call", "free_form", "--i"}, {"--input"}},
      {{"call", "list_tasks", ""}, {"--input"}},
      {{"call", "unknown_tool", "--"}, with_options({"--input"})},
      {{"call", "unknown_tool", "--x", ""}, {}},
  };
  for (const auto& [typed, offered] : cases) {
    EXPECT_EQ(complete(typed).offered, offered) << ::testing::PrintToString(typed);
  }
}

TEST(Completion, FlagsOfTheToolAfterAShortcut) {
  const Case cases[] = {
      // Plain words first: they are the person's own (a query, a table and an id).
      {{"search", ""}, {}},
      {{"search", "acme", ""}, {}},
      {{"record", "invoices", ""}, {}},
      // Once a flag begins, the tool's flags, less those the plain words filled.
      {{"search", "--"},
       with_options(
           {"--input", "--limit", "--open", "--query", "--record_id", "--status", "--tags"})},
      {{"search", "acme", "corp", "--q"}, {}},
      {{"search", "acme", "--l"}, {"--limit"}},
      {{"search", "acme", "--status", "o"}, {"open"}},
      {{"record", "invoices", "--"}, with_options({"--input", "--record_id"})},
      {{"record", "invoices", "12", "--"}, with_options({"--input"})},
      {{"search", "--limit", "5", ""},
       {"--input", "--open", "--query", "--record_id", "--status", "--tags"}},
      // A shortcut without parameters that was given a plain word still offers its tool's flags.
      {{"tasks", "mine", "--"}, with_options({"--input"})},
  };
  for (const auto& [typed, offered] : cases) {
    EXPECT_EQ(complete(typed).offered, offered) << ::testing::PrintToString(typed);
  }
}

TEST(Completion, NoToolWhenTheCatalogueCannotBeHad) {
  EXPECT_EQ(complete({"call", ""}, false).offered, Words{});
  EXPECT_EQ(complete({"call", "search_records", "--"}, false).offered, with_options({"--input"}));
  EXPECT_EQ(complete({"search", "acme", "--status", ""}, false).offered, Words{});
  // The catalogue is asked once however many things need it.
  EXPECT_EQ(complete({"call", "search_records", "--status", "", "--q"}).fetches, 1);
}

// What a catalogue names is offered only where the word on the line means just that: no tool name
// or value that the line would read as an option or the next flag, no flag for a parameter that
// "--" + key does not reach as itself, nothing with a line break or another control character. The
// shell's script quotes what is offered (completion_test.cpp of the end-to-end tests).
TEST(Completion, OffersOnlyWhatTheLineReadsAsMeant) {
  const JsonDocument answer = test_support::read_document(R"json({"tools": [
    {"name": "--server=http://127.0.0.1:9"}, {"name": "--json"}, {"name": "-x"},
    {"name": "a;touch${IFS}x"}, {"name": "b c"}, {"name": "tab\tname"}, {"name": "nel\u0085name"},
    {"name": "rlo\u202ename"},
    {"name": "t", "inputSchema": {"properties": {
      "server=http://127.0.0.1:9": {}, "-k": {}, "k-dash": {}, "k space": {}, "k\tx": {},
      "k\u0085x": {}, "input": {}, "json": {}, "full": {}, "server": {}, "": {},
      "company": {}, "no_browser": {}, "k;$(x)`y`": {}, "K\"'*{a,b}~": {},
      "v": {"enum": ["--server=http://127.0.0.1:9", "--next", "-1", "a\nb", "v;$(w)", "x y",
                     -2, ["--a"], "\u2066z"]}}}}
  ]})json");
  const JsonValue* tools = answer.root().find("tools");
  const ToolSource source = [&](const GlobalOptions&) { return tools->elements(); };
  const auto offered = [&](const Words& typed) {
    Words words = completion_candidates(typed, source);
    std::sort(words.begin(), words.end());
    return words;
  };
  EXPECT_EQ(offered({"call", ""}), (Words{"-x", "a;touch${IFS}x", "b c", "t"}));
  EXPECT_EQ(offered({"call", "t", ""}),
            (Words{"--K\"'*{a,b}~", "--company", "--input", "--k;$(x)`y`", "--no_browser", "--v"}));
  EXPECT_EQ(offered({"call", "t", "--v", ""}), (Words{"-1", "-2", "[\"--a\"]", "v;$(w)", "x y"}));
}

TEST(Completion, NoWordsAtAllCompletesTheCommandWord) {
  EXPECT_EQ(complete({}).offered, complete({""}).offered);
}

}  // namespace
}  // namespace velnor
