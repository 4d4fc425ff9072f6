#include "output/tool_result.hpp"

#include "json/json_writer.hpp"

#include "support/json_fixture.hpp"
#include "support/write_recorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velnor {
namespace {

using test_support::as_answer;
using test_support::joined;
using test_support::read_document;
using test_support::WriteRecorder;

TEST(RenderItem, EachKindOfItemHasItsOneLineForm) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"({"type":"text","text":"a\nb\n"})", "a\nb\n"},
      {R"({"type":"text","text":""})", ""},
      {R"({"type":"text"})", std::nullopt},
      {R"({"type":"text","text":5})", std::nullopt},
      {R"({"type":"image","mimeType":"image/png","data":"AAAA"})",
       "(A picture, image/png. Add --json to get it.)"},
      {R"({"type":"image"})", "(A picture, image. Add --json to get it.)"},
      {R"({"type":"image","mimeType":7})", "(A picture, image. Add --json to get it.)"},
      {R"({"type":"image","mimeType":""})", "(A picture, . Add --json to get it.)"},
      {R"({"type":"resource_link","uri":"file:///a.txt"})",
       "(A file: file:///a.txt. Add --json to get it.)"},
      {R"({"type":"resource","resource":{"uri":"file:///a.txt","text":"x"}})",
       "(A file: file:///a.txt. Add --json to get it.)"},
      // An own uri of the wrong kind still stops the nested one from being read.
      {R"({"type":"resource","uri":5,"resource":{"uri":"file:///b"}})",
       "(A file: . Add --json to get it.)"},
      {R"({"type":"resource","resource":{"uri":null}})", "(A file: . Add --json to get it.)"},
      {R"({"type":"resource_link","resource":"file:///c"})", "(A file: . Add --json to get it.)"},
      {R"({"type":"audio","data":"AAAA"})", std::nullopt},
      {R"({"type":"Text","text":"a"})", std::nullopt},
      {R"({"type":["text"],"text":"a"})", std::nullopt},
      {R"({"text":"a"})", std::nullopt},
      {R"("text")", std::nullopt},
  };
  for (const auto& [item, expected] : cases) {
    EXPECT_EQ(render_item(read_document(item).root()), expected) << item;
  }
}

TEST(RenderContent, KeptTextsAreSeparatedByOneEmptyLine) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})", "a\n\nb"},
      {R"({"content":[{"type":"text","text":"a"},{"type":"audio"},{"type":"text","text":"b"}]})",
       "a\n\nb"},
      {R"({"content":[{"type":"text","text":"a"},{"type":"text","text":""},
                      {"type":"text","text":"b"}]})",
       "a\n\n\n\nb"},
      {R"({"content":[{"type":"audio"}]})", ""},
      {R"({"content":[]})", ""},
      {R"({"content":{"type":"text","text":"a"}})", ""},
      {R"({"structuredContent":{"a":1}})", ""},
      {R"([{"type":"text","text":"a"}])", ""},
  };
  for (const auto& [result, expected] : cases) {
    EXPECT_EQ(render_content(read_document(result).root()), expected) << result;
  }
}

TEST(PrintToolResult, IsErrorChoosesTheStreamAndTheStatus) {
  const struct {
    std::string_view result;
    bool json;
    int status;
    std::string_view out;
    std::string_view err;
  } cases[] = {
      {R"({"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})", false, 0,
       "a\n\nb\n", ""},
      {R"({"content":[{"type":"text","text":"ends\n"}]})", false, 0, "ends\n\n", ""},
      // Nothing to show prints nothing at all, not even a line break.
      {R"({"content":[{"type":"audio"}]})", false, 0, "", ""},
      {R"({"content":[{"type":"text","text":"no"}],"isError":true})", false, 1, "", "no\n"},
      {R"({"isError":true})", false, 1, "", "\n"},
      {R"({"content":[{"type":"text","text":"a"}],"isError":"true"})", false, 0, "a\n", ""},
      {R"({"content":[{"type":"text","text":"a"}],"isError":1})", false, 0, "a\n", ""},
      {R"({"isError":false,"b":[],"a":1})", true, 0,
       "{\n  \"a\": 1,\n  \"b\": [],\n  \"isError\": false\n}\n", ""},
      {R"({"isError":true,"content":[]})", true, 1, "",
       "{\n  \"content\": [],\n  \"isError\": true\n}\n"},
      {"null", true, 0, "null\n", ""},
  };
  for (const auto& [result, json, status, out, err] : cases) {
    CapturingConsole console;
    EXPECT_EQ(print_tool_result(console, read_document(result).root(), json), status) << result;
    EXPECT_EQ(console.out_text(), out) << result;
    EXPECT_EQ(console.err_text(), err) << result;
  }
}

// A small result leaves in one write; a large one in several as it is made, which together are
// exactly the text of the small path, on the stream the result calls for.
TEST(PrintToolResult, ALargeResultLeavesInPiecesThatMakeTheSameText) {
  std::string escaped_often;  // escapes every few bytes: made up of short runs
  while (escaped_often.size() < 700 * 1024)
    escaped_often += "2026-01-02\tINV-1\t\"Line\"\n";
  const std::string one_long_run(600 * 1024, 'x');  // nothing to escape: one run
  const auto item = [](const std::string& text) { return Json{{"type", "text"}, {"text", text}}; };
  const Json small = {{"content", Json::array({item("a"), item("b")})}};
  const Json large = {{"content", Json::array({item("first"),
                                               item(escaped_often),
                                               item(one_long_run),
                                               {{"type", "image"}, {"mimeType", "image/png"}}})}};
  Json many_small = {{"content", Json::array()}};
  for (int i = 0; i < 40000; ++i)
    many_small["content"].push_back(item("a line of a long listing " + std::to_string(i)));
  Json failed_large = large;
  failed_large["isError"] = true;

  for (const bool json : {false, true}) {
    for (const Json* result :
         std::initializer_list<const Json*>{&small, &large, &many_small, &failed_large}) {
      const bool failed = result == &failed_large;
      const JsonDocument answer = as_answer(*result);
      // With --json, nlohmann's own indented form of the value built in the test (two spaces and
      // the same escapes: ours, for a value without fractions); without, the text rendered from
      // the same value read as an answer.
      const std::string expected = (json ? result->dump(2) : render_content(answer.root())) + "\n";
      WriteRecorder console;
      EXPECT_EQ(print_tool_result(console, answer.root(), json), failed ? 1 : 0);
      const auto& written = failed ? console.errs : console.outs;
      EXPECT_TRUE((failed ? console.outs : console.errs).empty());
      EXPECT_EQ(joined(written), expected) << "json " << json;
      if (result == &small) {
        EXPECT_EQ(written.size(), 1u) << "json " << json;
      } else {
        EXPECT_GT(written.size(), 2u) << "json " << json;
      }
    }
  }
}

}  // namespace
}  // namespace velnor
