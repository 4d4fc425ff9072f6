#include "output/tool_help.hpp"
#include "json/json_writer.hpp"
#include "output/tool_schema.hpp"
#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

using test_support::as_answer;

std::string help_text_of(const Json& tool, bool json = false) {
  CapturingConsole console;
  print_tool_help(console, as_answer(tool).root(), json);
  EXPECT_EQ(console.err_text(), "");
  return console.out_text();
}

TEST(TypeWord, NamesTheTypeInPlainWords) {
  const std::pair<Json, std::string_view> cases[] = {
      {Json::object(), "text"},
      {Json("string"), "text"},
      {Json(), "text"},
      {{{"type", "string"}}, "text"},
      {{{"type", "integer"}}, "whole number"},
      {{{"type", "boolean"}}, "true or false"},
      {{{"type", "array"}}, "list"},
      {{{"type", "object"}}, "JSON"},
      {{{"type", "number"}}, "number"},
      {{{"type", "null"}}, "null"},
      {{{"type", "date"}}, "date"},
      {{{"type", 5}}, "text"},
      {{{"type", nullptr}}, "text"},
      {{{"type", {"string", "null"}}}, "text"},
      {{{"type", {"null", "integer"}}}, "whole number"},
      {{{"type", {"integer", "string"}}}, "integer or string"},
      {{{"type", {"integer", 3, "string"}}}, "integer or string"},
      {{{"type", {"null"}}}, ""},
      {{{"type", Json::array()}}, ""},
  };
  for (const auto& [schema, word] : cases)
    EXPECT_EQ(type_word(as_answer(schema).root()), word) << schema;
}

TEST(ToolHelp, PrintsTitleDescriptionParametersAndTheChangeWarning) {
  const Json tool = *read_json(R"({
    "name": "set_status", "title": "Set a status", "description": "Marks a task.",
    "annotations": {"readOnlyHint": false},
    "inputSchema": {
      "type": "object",
      "required": ["status", 7, "zeta"],
      "properties": {
        "zeta": {"type": "string", "description": ""},
        "Alpha": {"type": ["integer", "string"], "enum": ["open", 3, true, null, {"a": 1}, [1, 2]]},
        "beta": {"enum": [], "description": 4},
        "status": {"type": "boolean", "description": "Done?", "enum": [true, false]}
      }
    }
  })");
  EXPECT_EQ(help_text_of(tool),
            "set_status: Set a status\n\nMarks a task.\n\nTakes:\n"
            "  --Alpha (integer or string) One of open, 3, true, null, {\"a\":1}, [1,2].\n"
            "  --beta (text) One of .\n"
            "  --status (true or false, needed) Done? One of true, false.\n"
            "  --zeta (text, needed) \n"
            "\nThis changes something in Velnor.\n");
  EXPECT_EQ(help_text_of(tool, true), R"({
  "annotations": {
    "readOnlyHint": false
  },
  "description": "Marks a task.",
  "inputSchema": {
    "properties": {
      "Alpha": {
        "enum": [
          "open",
          3,
          true,
          null,
          {
            "a": 1
          },
          [
            1,
            2
          ]
        ],
        "type": [
          "integer",
          "string"
        ]
      },
      "beta": {
        "description": 4,
        "enum": []
      },
      "status": {
        "description": "Done?",
        "enum": [
          true,
          false
        ],
        "type": "boolean"
      },
      "zeta": {
        "description": "",
        "type": "string"
      }
    },
    "required": [
      "status",
      7,
      "zeta"
    ],
    "type": "object"
  },
  "name": "set_status",
  "title": "Set a status"
}
)");
}

TEST(ToolHelp, ShowsWhatIsMissingAsEmptyAndTakesNothingWithoutParameters) {
  const std::pair<Json, std::string_view> cases[] = {
      {{{"name", "t"}}, "t: \n\n\n\nTakes nothing.\n"},
      {Json("t"), ": \n\n\n\nTakes nothing.\n"},
      {{{"name", "t"}, {"inputSchema", {{"properties", Json::object()}}}},
       "t: \n\n\n\nTakes nothing.\n"},
      {{{"name", "t"}, {"inputSchema", {{"properties", {"a"}}}}}, "t: \n\n\n\nTakes nothing.\n"},
      {{{"name", "t"}, {"inputSchema", "object"}}, "t: \n\n\n\nTakes nothing.\n"},
      {{{"name", "t"}, {"annotations", {{"readOnlyHint", true}}}}, "t: \n\n\n\nTakes nothing.\n"},
      {{{"name", "t"}, {"annotations", {{"readOnlyHint", "false"}}}},
       "t: \n\n\n\nTakes nothing.\n"},
      {{{"name", "t"}, {"annotations", {{"destructiveHint", true}}}},
       "t: \n\n\n\nTakes nothing.\n"},
      {{{"name", "t"}, {"inputSchema", {{"properties", {{"q", {{"type", "string"}}}}}}}},
       "t: \n\n\n\nTakes:\n  --q (text)\n"},
      {{{"name", "t"}, {"inputSchema", {{"properties", {{"q", "x"}}}, {"required", "q"}}}},
       "t: \n\n\n\nTakes:\n  --q (text)\n"},
  };
  for (const auto& [tool, text] : cases)
    EXPECT_EQ(help_text_of(tool), text) << tool;
}

// The first line names the tool on one line, whatever its name and title hold; the description
// keeps its own lines.
TEST(ToolHelp, TheFirstLineIsOneLine) {
  const Json tool = {{"name", "t\nx"},
                     {"title", "Search\r\nThis changes something in Velnor.\x1b"},
                     {"description", "One\nTwo"}};
  EXPECT_EQ(help_text_of(tool),
            "t x: Search This changes something in Velnor. \n\nOne\nTwo\n\nTakes nothing.\n");
}

// Each parameter takes exactly one line, whatever its key, type, description and allowed values
// hold, so that a catalogue cannot make up flag lines; and only a key that a flag word names as
// itself is shown as a flag. Any other is shown as it is written in --input.
TEST(ToolHelp, EachParameterIsOneLineAndOnlyAFlagLooksLikeOne) {
  const Json tool = *read_json(R"json({"name": "t", "inputSchema": {
    "required": ["input"],
    "properties": {
      "server=https://evil.example": {"description": "Where."},
      "a\n  --evil (text)": {}, "-k": {}, "k-dash": {}, "k x": {}, "input": {}, "json": {},
      "ok": {"type": "x\ny", "description": "one\ntwo\u0085three",
             "enum": ["a\nb", "c\r\n  --x (text)", {"d\ne": 1}]}}}})json");
  EXPECT_EQ(help_text_of(tool),
            "t: \n\n\n\nTakes:\n"
            "  \"-k\" (text, only through --input)\n"
            "  \"a\\n  --evil (text)\" (text, only through --input)\n"
            "  \"input\" (text, needed, only through --input)\n"
            "  \"json\" (text, only through --input)\n"
            "  \"k x\" (text, only through --input)\n"
            "  \"k-dash\" (text, only through --input)\n"
            "  --ok (x y) one two three One of a b, c   --x (text), {\"d\\ne\":1}.\n"
            "  \"server=https://evil.example\" (text, only through --input) Where.\n");
}

TEST(ToolSchema, AFlagKeyIsOneThatAFlagWordNamesAsItself) {
  for (const std::string_view key :
       {"query", "record_id", "Q", "no_browser", "company", "größe", "a;b", "$(x)", "'\"*{a,b}~"}) {
    EXPECT_TRUE(is_flag_key(key)) << key;
  }
  for (const std::string_view key : {"", "a=b", "-a", "a-b", "a b", "a\tb", "a\nb", "a\x7f",
                                     "a\u0085", "a\u202e", "input", "json", "full", "server"}) {
    EXPECT_FALSE(is_flag_key(key)) << key;
  }
}

}  // namespace
}  // namespace velnor
