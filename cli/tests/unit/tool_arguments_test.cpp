#include "main/tool_arguments.hpp"
#include "json/json_writer.hpp"

#include "support/json_fixture.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

namespace velnor {
namespace {

using test_support::read_document;

// The outcome as one comparable text: the value in compact JSON (which tells 2 from 2.0), or the
// message behind "!".
template <typename Value>
std::string outcome_text(const std::expected<Value, std::string>& outcome) {
  return outcome ? to_compact_json(*outcome) : "!" + outcome.error();
}

struct ConvertCase {
  std::string_view property;
  std::string_view text;
  std::string_view expected;
};

TEST(ConvertValue, EachTypeAcceptsItsGrammarAndNamesTheKeyWhenItDoesNot) {
  const ConvertCase cases[] = {
      // Integers: optional sign, ASCII digits, signed 64-bit range.
      {R"({"type":"integer"})", "5", "5"},
      {R"({"type":"integer"})", "+7", "7"},
      {R"({"type":"integer"})", "-3", "-3"},
      {R"({"type":"integer"})", "-0", "0"},
      {R"({"type":"integer"})", "007", "7"},
      {R"({"type":"integer"})", "9223372036854775807", "9223372036854775807"},
      {R"({"type":"integer"})", "-9223372036854775808", "-9223372036854775808"},
      {R"({"type":"integer"})", "9223372036854775808",
       "!--max_rows takes a whole number, not \"9223372036854775808\"."},
      {R"({"type":"integer"})", "-9223372036854775809",
       "!--max_rows takes a whole number, not \"-9223372036854775809\"."},
      {R"({"type":"integer"})", "1.5", "!--max_rows takes a whole number, not \"1.5\"."},
      {R"({"type":"integer"})", "-", "!--max_rows takes a whole number, not \"-\"."},
      {R"({"type":"integer"})", "+-5", "!--max_rows takes a whole number, not \"+-5\"."},
      {R"({"type":"integer"})", " 5", "!--max_rows takes a whole number, not \" 5\"."},
      {R"({"type":"integer"})", "", "!--max_rows takes a whole number, not \"\"."},
      {R"({"type":"integer"})", "\xd9\xa3", "!--max_rows takes a whole number, not \"\xd9\xa3\"."},
      // Booleans: ASCII capitals only are folded; the message quotes the text as typed.
      {R"({"type":"boolean"})", "TRUE", "true"},
      {R"({"type":"boolean"})", "Yes", "true"},
      {R"({"type":"boolean"})", "1", "true"},
      {R"({"type":"boolean"})", "fAlSe", "false"},
      {R"({"type":"boolean"})", "NO", "false"},
      {R"({"type":"boolean"})", "0", "false"},
      {R"({"type":"boolean"})", "maybe", "!--max_rows takes true or false, not \"maybe\"."},
      {R"({"type":"boolean"})", "y", "!--max_rows takes true or false, not \"y\"."},
      {R"({"type":"boolean"})",
       "\xc4\xb0"
       "ES",
       "!--max_rows takes true or false, not \"\xc4\xb0"
       "ES\"."},
      // Numbers are always floating point and must be finite.
      {R"({"type":"number"})", "5", "5.0"},
      {R"({"type":"number"})", "-0.5", "-0.5"},
      {R"({"type":"number"})", "1e3", "1000.0"},
      {R"({"type":"number"})", ".5", "0.5"},
      {R"({"type":"number"})", "+2.5E-1", "0.25"},
      {R"({"type":"number"})", "inf", "!--max_rows takes a number, not \"inf\"."},
      {R"({"type":"number"})", "nan", "!--max_rows takes a number, not \"nan\"."},
      {R"({"type":"number"})", "1e999", "!--max_rows takes a number, not \"1e999\"."},
      {R"({"type":"number"})", "0x10", "!--max_rows takes a number, not \"0x10\"."},
      {R"({"type":"number"})", "1e", "!--max_rows takes a number, not \"1e\"."},
      {R"({"type":"number"})", ".", "!--max_rows takes a number, not \".\"."},
      {R"({"type":"number"})", "1 ", "!--max_rows takes a number, not \"1 \"."},
      // Objects are JSON objects; nothing else.
      {R"({"type":"object"})", R"({"b":1,"a":[true]})", R"({"a":[true],"b":1})"},
      {R"({"type":"object"})", "[1]", "!--max_rows takes JSON, such as '{\"key\": \"value\"}'."},
      {R"({"type":"object"})", "{", "!--max_rows takes JSON, such as '{\"key\": \"value\"}'."},
      // Everything else is the text itself.
      {R"({"type":"string"})", "", R"("")"},
      {R"({"type":"array"})", "5", R"("5")"},
      {R"({"type":"date"})", "x", R"("x")"},
      {R"({})", "5", R"("5")"},
      {"null", "true", R"("true")"},
      {R"("integer")", "x", R"("x")"},
      // The type may be a list: the first text other than "null" counts.
      {R"({"type":["null",3,"integer","string"]})", "4", "4"},
      {R"({"type":["null"]})", "4", R"("4")"},
      {R"({"type":7})", "4", R"("4")"},
  };
  for (const auto& [property, text, expected] : cases) {
    EXPECT_EQ(outcome_text(convert_value("max_rows", text, read_document(property).root())),
              expected)
        << property << " with " << text;
  }
}

TEST(ConvertValue, EnumItemsCompareAsJsonValues) {
  const ConvertCase cases[] = {
      {R"({"enum":["open","closed"]})", "open", R"("open")"},
      {R"({"enum":["open","closed"]})", "Open", "!--max_rows is one of open, closed."},
      // A string never equals a number.
      {R"({"enum":[5,"a"]})", "5", "!--max_rows is one of 5, a."},
      {R"({"type":"integer","enum":[1,2,-3]})", "+2", "2"},
      {R"({"type":"integer","enum":[1,2,-3]})", "-3", "-3"},
      // An integer parameter never matches a floating-point item.
      {R"({"type":"integer","enum":[2.0]})", "2", "!--max_rows is one of 2.0."},
      {R"({"type":"boolean","enum":[true]})", "no", "!--max_rows is one of true."},
      {R"({"type":"object","enum":[{"a":1}]})", R"({"a":1})", R"({"a":1})"},
      {R"({"type":"object","enum":[{"a":1}]})", R"({"a":1.0})", "!--max_rows is one of {\"a\":1}."},
      {R"({"enum":[null,[1],{"k":"v"},"x y"]})", "z",
       "!--max_rows is one of null, [1], {\"k\":\"v\"}, x y."},
      // Every item is listed, an empty text too, as the tool's help lists it.
      {R"({"enum":["","a"]})", "b", "!--max_rows is one of , a."},
      // A number parameter compares by numeric value, with whole and fractional items alike.
      {R"({"type":"number","enum":[1,2,3]})", "2", "2.0"},
      {R"({"type":"number","enum":[1,2,3]})", "2.0", "2.0"},
      {R"({"type":"number","enum":[1,2,3]})", "2e0", "2.0"},
      {R"({"type":"number","enum":[-1]})", "-1", "-1.0"},
      {R"({"type":"number","enum":[0.5,1.5]})", "1.5", "1.5"},
      {R"({"type":"number","enum":[1,2,3]})", "2.5", "!--max_rows is one of 1, 2, 3."},
      {R"({"type":"number","enum":["2"]})", "2", "!--max_rows is one of 2."},
      // No rounding to meet a large whole number.
      {R"({"type":"number","enum":[9007199254740993]})", "9007199254740993",
       "!--max_rows is one of 9007199254740993."},
      {R"({"type":"number","enum":[18446744073709551615]})", "18446744073709551615",
       "!--max_rows is one of 18446744073709551615."},
      // A member that is not a list is no restriction.
      {R"({"enum":"open"})", "closed", R"("closed")"},
      // Objects are equal with the same members, no fewer and no more, at any depth.
      {R"({"type":"object","enum":[{"a":1,"b":2}]})", R"({"b":2,"a":1})", R"({"a":1,"b":2})"},
      {R"({"type":"object","enum":[{"a":1,"b":2}]})", R"({"a":1})",
       R"(!--max_rows is one of {"a":1,"b":2}.)"},
      {R"({"type":"object","enum":[{"a":1}]})", R"({"a":1,"b":2})",
       R"(!--max_rows is one of {"a":1}.)"},
      {R"({"type":"object","enum":[{"a":{"b":[1,2]}}]})", R"({"a":{"b":[1]}})",
       R"(!--max_rows is one of {"a":{"b":[1,2]}}.)"},
  };
  for (const auto& [property, text, expected] : cases) {
    EXPECT_EQ(outcome_text(convert_value("max_rows", text, read_document(property).root())),
              expected)
        << property << " with " << text;
  }
}

const char* const sample_schema = R"({
  "properties": {
    "query": {"type": "string"},
    "limit": {"type": "integer"},
    "open": {"type": "boolean"},
    "price": {"type": "number"},
    "tags": {"type": "array", "items": {"type": "string"}},
    "ids": {"type": "array", "items": {"type": "integer"}},
    "loose": {"type": "array"},
    "filter": {"type": "object"},
    "record_id": {"type": "integer"},
    "offset": {"type": "integer"},
    "status": {"enum": ["open", "closed"]}
  },
  "required": ["query"]
})";

struct BuildCase {
  std::vector<std::string> words;
  std::string expected;
};

std::string build(const JsonValue& schema, const std::vector<std::string>& words,
                  const InputFiles& files = MemoryInputFiles()) {
  return outcome_text(build_arguments(schema, "find_things", words, files));
}

TEST(BuildArguments, FlagsBecomeTypedArguments) {
  const JsonDocument schema = read_document(sample_schema);
  const BuildCase cases[] = {
      {{}, "{}"},
      {{"--limit", "5"}, R"({"limit":5})"},
      {{"--limit=5"}, R"({"limit":5})"},
      {{"--query=a=b"}, R"({"query":"a=b"})"},
      {{"--query="}, R"({"query":""})"},
      {{"--query", ""}, R"({"query":""})"},
      {{"--query", "-"}, R"({"query":"-"})"},
      {{"--offset", "-3"}, R"({"offset":-3})"},
      {{"--record-id", "7"}, R"({"record_id":7})"},
      {{"--record_id", "7"}, R"({"record_id":7})"},
      {{"--limit", "1", "--limit", "2"}, R"({"limit":2})"},
      // A boolean alone, before another flag or at the end, is true; a plain word is its value.
      {{"--open", "--limit", "5"}, R"({"limit":5,"open":true})"},
      {{"--open"}, R"({"open":true})"},
      {{"--open", "no"}, R"({"open":false})"},
      {{"--open=0"}, R"({"open":false})"},
      {{"--price", "2"}, R"({"price":2.0})"},
      {{"--filter", R"({"a":1})"}, R"({"filter":{"a":1}})"},
      {{"--status", "closed"}, R"({"status":"closed"})"},
      // Arrays: repeated flags append, a "[" value is a whole JSON list taken as it is.
      {{"--tags", "a", "--tags", "b"}, R"({"tags":["a","b"]})"},
      {{"--tags", R"(["a","b"])"}, R"({"tags":["a","b"]})"},
      {{"--tags", R"(  [1, {"x": null}])"}, R"({"tags":[1,{"x":null}]})"},
      {{"--tags", "[\"a\"]", "--tags", "b"}, R"({"tags":["a","b"]})"},
      {{"--tags", "a", "--tags", "[\"z\"]"}, R"({"tags":["z"]})"},
      {{"--ids", "1", "--ids=-2"}, R"({"ids":[1,-2]})"},
      {{"--loose", "5"}, R"({"loose":["5"]})"},
      // --input members go in unchanged; the later word wins for the same key, either way round.
      {{"--input", R"({"query":"x","limit":"not checked","extra":[1]})"},
       R"({"extra":[1],"limit":"not checked","query":"x"})"},
      {{"--input", R"({"limit":1})", "--limit", "2"}, R"({"limit":2})"},
      {{"--limit", "2", R"(--input={"limit":1})"}, R"({"limit":1})"},
      {{"--input", R"({"tags":"s"})", "--tags", "x"}, R"({"tags":["x"]})"},
      {{"--input", R"({"tags":["s"]})", "--tags", "x"}, R"({"tags":["s","x"]})"},
      {{"--input", R"({"tags":[]})", "--tags", "x", "--tags", "y"}, R"({"tags":["x","y"]})"},
      {{"--input", R"({"tags":["s"]})", "--tags", "x", "--input", R"({"tags":"t"})"},
       R"({"tags":"t"})"},
      {{"--input", "{}"}, "{}"},
  };
  for (const auto& [words, expected] : cases) {
    EXPECT_EQ(build(schema.root(), words), expected) << ::testing::PrintToString(words);
  }
}

TEST(BuildArguments, WrongFlagsAreNamedInPlainWords) {
  const JsonDocument schema = read_document(sample_schema);
  const std::string flags =
      "--filter, --ids, --limit, --loose, --offset, --open, --price, --query, --record_id, "
      "--status, --tags";
  const BuildCase cases[] = {
      {{"x", "--limit", "1"},
       "!Put each value after its name, such as --filter \"x\". find_things takes " + flags + "."},
      {{"--limit", "1", "2"},
       "!Put each value after its name, such as --filter \"2\". find_things takes " + flags + "."},
      {{"-x"},
       "!Put each value after its name, such as --filter \"-x\". find_things takes " + flags + "."},
      // The name as typed, dashes and all.
      {{"--bogus-flag", "1"}, "!find_things has no --bogus-flag. It takes " + flags + "."},
      {{"--"}, "!find_things has no --. It takes " + flags + "."},
      {{"--Limit", "1"}, "!find_things has no --Limit. It takes " + flags + "."},
      {{"--record-id"}, "!--record-id needs a value after it."},
      {{"--limit", "--open"}, "!--limit needs a value after it."},
      {{"--input"}, "!--input takes a JSON object."},
      {{"--input", "[1]"}, "!--input takes a JSON object, such as '{\"query\": \"smith\"}'."},
      {{"--input="}, "!--input takes a JSON object, such as '{\"query\": \"smith\"}'."},
      {{"--input", "--limit"}, "!--input takes a JSON object, such as '{\"query\": \"smith\"}'."},
      {{"--tags", "[a"}, "!--tags takes a JSON list, such as '[\"a\", \"b\"]'."},
      {{"--ids", "x"}, "!--ids takes a whole number, not \"x\"."},
      {{"--record-id", "x"}, "!--record_id takes a whole number, not \"x\"."},
      {{"--limit="}, "!--limit takes a whole number, not \"\"."},
      {{"--open=maybe"}, "!--open takes true or false, not \"maybe\"."},
      {{"--price", "nan"}, "!--price takes a number, not \"nan\"."},
      {{"--filter", "[]"}, "!--filter takes JSON, such as '{\"key\": \"value\"}'."},
      {{"--status", "shut"}, "!--status is one of open, closed."},
      // The first failure ends the walk.
      {{"--limit", "x", "--bogus"}, "!--limit takes a whole number, not \"x\"."},
  };
  for (const auto& [words, expected] : cases) {
    EXPECT_EQ(build(schema.root(), words), expected) << ::testing::PrintToString(words);
  }
}

TEST(BuildArguments, SchemasWithoutAPropertyListAcceptAnyFlagAsText) {
  for (const char* schema : {"null", "[]", R"({})", R"({"properties":[1]})"}) {
    EXPECT_EQ(build(read_document(schema).root(), {"--any-thing", "5", "--flag=", "--n=1"}),
              R"({"any_thing":"5","flag":"","n":"1"})")
        << schema;
    EXPECT_EQ(build(read_document(schema).root(), {"x"}),
              "!Put each value after its name, such as --name \"x\". find_things takes nothing.")
        << schema;
    EXPECT_EQ(flag_list(read_document(schema).root()), "nothing") << schema;
  }
  // Without a property list a lone flag has no type, so it still needs a value.
  EXPECT_EQ(build(JsonValue(), {"--flag"}), "!--flag needs a value after it.");
}

TEST(BuildArguments, AnEmptyPropertyListAcceptsNoFlag) {
  const JsonDocument schema = read_document(R"({"properties":{}})");
  EXPECT_EQ(build(schema.root(), {"--query", "a"}),
            "!find_things has no --query. It takes nothing.");
  EXPECT_EQ(build(schema.root(), {"a"}),
            "!Put each value after its name, such as --name \"a\". find_things takes nothing.");
  EXPECT_EQ(build(schema.root(), {"--input", R"({"query":"a"})"}), R"({"query":"a"})");
}

TEST(BuildArguments, AParameterCalledInputIsReachableOnlyInsideInput) {
  const JsonDocument schema = read_document(R"({"properties":{"input":{"type":"integer"}}})");
  EXPECT_EQ(build(schema.root(), {"--input", "5"}),
            "!--input takes a JSON object, such as '{\"query\": \"smith\"}'.");
  EXPECT_EQ(build(schema.root(), {"--input", R"({"input":"five"})"}), R"({"input":"five"})");
}

TEST(BuildArguments, InputTakesItsObjectFromAFileOrStandardInput) {
  const JsonDocument schema = read_document(sample_schema);
  MemoryInputFiles files;
  files.add_file("q.json", R"({"query":"x","limit":1})");
  files.add_file("bom.json", "\xEF\xBB\xBF{\"query\":\"\xC3\xA9\"}\r\n");
  files.add_file("list.json", "[1]");
  files.add_file("empty.json", "");
  files.add_file("twice-bom.json", "\xEF\xBB\xBF\xEF\xBB\xBF{}");
  files.add_file("utf16.json", std::string("\xFF\xFE{\0}\0", 6));
  files.add_file("@at.json", R"({"query":"at"})");
  files.add_file("big.json", std::string(max_input_text + 1, ' '));
  files.set_standard_input(R"({"query":"piped"})");
  const std::string no_object =
      " takes a file that holds a JSON object, such as {\"query\": \"smith\"}.";
  const BuildCase cases[] = {
      {{"--input", "@q.json"}, R"({"limit":1,"query":"x"})"},
      {{"--input=@q.json"}, R"({"limit":1,"query":"x"})"},
      {{"--input", "@bom.json"}, "{\"query\":\"\xC3\xA9\"}"},
      {{"--input", "@@at.json"}, R"({"query":"at"})"},
      {{"--input", "-"}, R"({"query":"piped"})"},
      {{"--input=-"}, R"({"query":"piped"})"},
      // Later words still win, and an @file counts as one --input like any other.
      {{"--input", "@q.json", "--limit", "2"}, R"({"limit":2,"query":"x"})"},
      {{"--query", "y", "--input", "@q.json"}, R"({"limit":1,"query":"x"})"},
      // Each failure names the file, or standard input.
      {{"--input", "@missing.json"},
       "!--input could not read missing.json: No such file or directory."},
      {{"--input", "@"}, "!--input @ needs a file name after the @."},
      {{"--input", "@list.json"}, "!--input @list.json" + no_object},
      {{"--input", "@empty.json"}, "!--input @empty.json" + no_object},
      {{"--input", "@twice-bom.json"}, "!--input @twice-bom.json" + no_object},
      {{"--input", "@utf16.json"},
       "!--input could not read utf16.json: it is UTF-16 text. Save it as UTF-8."},
      {{"--input", "@big.json"}, "!--input could not read big.json: it is larger than 10 MiB."},
      // A message is one line, whatever the file's name holds.
      {{"--input", "@two\nlines.json"},
       "!--input could not read two lines.json: No such file or directory."},
      // Only "-" alone means standard input; other text is still JSON text.
      {{"--input", "-1"}, "!--input takes a JSON object, such as '{\"query\": \"smith\"}'."},
  };
  for (const auto& [words, expected] : cases) {
    EXPECT_EQ(build(schema.root(), words, files), expected) << ::testing::PrintToString(words);
  }
  MemoryInputFiles empty_input;
  EXPECT_EQ(build(schema.root(), {"--input", "-"}, empty_input),
            "!--input - takes a JSON object on standard input, such as {\"query\": \"smith\"}.");
}

TEST(SystemInputFiles, ReadsAFileWholeWithinItsLimitAndSaysWhyNot) {
  const test_support::TempDir folder;
  const std::string name = (folder.path() / "caf\xC3\xA9.json").string();
  std::ofstream(name, std::ios::binary) << "{\"a\":\r\n1}";
  const SystemInputFiles files;
  EXPECT_EQ(files.read_file(name, 100, FileKinds::any_readable).value_or("!"), "{\"a\":\r\n1}");
  // Nine bytes: exactly the limit is still read, one more is not.
  EXPECT_EQ(files.read_file(name, 9, FileKinds::any_readable).value_or("!"), "{\"a\":\r\n1}");
  const auto too_small = files.read_file(name, 8, FileKinds::any_readable);
  ASSERT_FALSE(too_small);
  EXPECT_EQ(too_small.error().kind, InputReadFailure::Kind::too_large);
  const auto missing =
      files.read_file((folder.path() / "none.json").string(), 100, FileKinds::any_readable);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().reason, "No such file or directory");
  const auto folder_itself = files.read_file(folder.path().string(), 100, FileKinds::any_readable);
  ASSERT_FALSE(folder_itself);
  EXPECT_EQ(folder_itself.error().kind, InputReadFailure::Kind::unreadable);
  // Whatever the C++ library makes of reading one (LLVM's reads a folder as an empty file).
  EXPECT_EQ(folder_itself.error().reason, std::generic_category().message(EISDIR));
}

TEST(FlagList, NamesEveryPropertyInKeyOrder) {
  EXPECT_EQ(flag_list(read_document(R"({"properties":{"table":{},"query":{}}})").root()),
            "--query, --table");
  EXPECT_EQ(flag_list(read_document(R"({"properties":{}})").root()), "nothing");
}

// A parameter that no flag word names as itself is never suggested as a flag, in the list or as
// the example of a value's place; the list then says that --input reaches it.
TEST(FlagList, SuggestsNoFlagThatCannotNameItsParameter) {
  const auto schema = read_document(
      R"({"properties":{"a-b":{},"query":{},"server=https://x.example":{},"-q":{},"x y":{}}})");
  EXPECT_EQ(flag_list(schema.root()), "--query, --input");
  EXPECT_EQ(flag_list(read_document(R"({"properties":{"a=b":{},"json":{}}})").root()), "--input");
  EXPECT_EQ(
      build(read_document(R"({"properties":{"-a":{},"b":{}}})").root(), {"word"}),
      "!Put each value after its name, such as --b \"word\". find_things takes --b, --input.");
}

}  // namespace
}  // namespace velnor
