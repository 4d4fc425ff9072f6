#include "json/json_tree_builder.hpp"

#include "json/json_writer.hpp"
#include "json/owned_json.hpp"
#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

using test_support::read_document;
using test_support::read_fixture;

// Texts whose containers outgrow the reader's blocks (a flat array, an object of many members,
// members repeated out of order) and whose values nest within one another as they close.
std::string large_texts_case(int which) {
  std::string text;
  switch (which) {
    case 0: {  // a flat array longer than one block of waiting values, with nested neighbours
      text = "[";
      for (int i = 0; i < 40000; ++i)
        text += (i % 7 == 0 ? "[" + std::to_string(i) + ",{}]," : std::to_string(i) + ",");
      text += "{\"z\":[1,2],\"a\":\"x\"}]";
      break;
    }
    case 1: {  // an object of many members, written in descending order, every key twice
      text = "{";
      for (int round = 0; round < 2; ++round) {
        for (int i = 20000; i > 0; --i)
          text += "\"k" + std::to_string(i) + "\":" + std::to_string(i * 10 + round) + ",";
      }
      text += "\"k0\":[]}";
      break;
    }
    default: {  // objects inside arrays inside objects, each small and out of order
      text = "{\"list\":[";
      for (int i = 0; i < 5000; ++i)
        text += "{\"b\":" + std::to_string(i) + ",\"a\":{\"y\":1,\"x\":[" + std::to_string(i) +
                "]},\"b\":\"last\"},";
      text += "null]}";
      break;
    }
  }
  return text;
}

TEST(JsonTreeBuilder, ReadsLargeContainersAsAnotherReaderDoes) {
  // These texts hold no fractions, so another reader's own text forms are ours: its compact form,
  // and its indented form with two spaces, give the same bytes as ours must.
  for (int which = 0; which < 3; ++which) {
    const std::string text = large_texts_case(which);
    const auto document = read_json_document(text);
    ASSERT_TRUE(document.has_value()) << which;
    const auto oracle = nlohmann::json::parse(text);
    EXPECT_EQ(to_compact_json(document->root()), oracle.dump()) << which;
    EXPECT_EQ(to_pretty_json(document->root()), oracle.dump(2)) << which;
  }
}

TEST(JsonTreeBuilder, ObjectsAreSortedAndKeepTheLaterOfRepeatedKeys) {
  const JsonDocument large = read_document(large_texts_case(1));
  const auto members = large.root().members();
  ASSERT_EQ(members.size(), 20001U);
  for (std::size_t i = 1; i < members.size(); ++i)
    EXPECT_LT(members[i - 1].key, members[i].key);
  ASSERT_NE(large.root().find("k7"), nullptr);
  EXPECT_EQ(large.root().find("k7")->as_unsigned(), 71U);
  EXPECT_EQ(large.root().find("k0")->kind(), JsonKind::array);
  EXPECT_EQ(large.root().find("k"), nullptr);

  const JsonDocument small = read_document(R"({"b":1,"a":2,"b":3,"c":{"y":[],"x":{}},"a":4})");
  EXPECT_EQ(to_compact_json(small.root()), R"({"a":4,"b":3,"c":{"x":{},"y":[]}})");
}

// A repeated key is seen where the members are sorted, and told by the object that held it, so
// that a reader for which it means a damaged text can refuse it.
TEST(JsonTreeBuilder, AnObjectTellsWhetherItRepeatedAKey) {
  const JsonDocument document =
      read_document(R"({"a":{"x":1,"x":2},"b":{"y":1,"z":2},"c":[{"k":1,"\u006b":2}],"d":{}})");
  const JsonValue& root = document.root();
  EXPECT_FALSE(root.repeats_a_key());
  EXPECT_TRUE(root.find("a")->repeats_a_key());
  EXPECT_FALSE(root.find("b")->repeats_a_key());
  EXPECT_TRUE(root.find("c")->elements()[0].repeats_a_key());
  EXPECT_FALSE(root.find("d")->repeats_a_key());
  EXPECT_FALSE(root.find("c")->repeats_a_key());  // an array never does
  EXPECT_TRUE(read_document(large_texts_case(1)).root().repeats_a_key());
  EXPECT_TRUE(read_document(R"({"b":1,"a":2,"b":3})").root().repeats_a_key());
}

// Built directly, over a text of its own: the values point into that text and those arenas.
TEST(JsonTreeBuilder, ValuesPointIntoTheTextAndTheArenas) {
  std::string text = R"({"k":["a\"b",1e400]})";
  OutOfRangeNumbers out_of_range{{13, 2.5}};  // as if a number beyond the range had stood there
  Arena<JsonValue> elements;
  Arena<JsonMember> members;
  const auto root = build_json_tree(text, elements, members, out_of_range);
  EXPECT_FALSE(root.has_value());  // the parser still refuses what was not replaced
  text = R"({"k":["a\"b",0    ]})";
  const auto read = build_json_tree(text, elements, members, out_of_range);
  ASSERT_TRUE(read.has_value());
  const JsonValue& list = *read->find("k");
  EXPECT_EQ(list.elements()[0].text(), "a\"b");
  EXPECT_GE(list.elements()[0].text().data(), text.data());
  EXPECT_LT(list.elements()[0].text().data(), text.data() + text.size());
  EXPECT_EQ(list.elements()[1].as_double(), 2.5);
}

TEST(JsonTreeBuilder, NestingAtTheLimitReadsAndOneDeeperDoesNot) {
  const auto nested = [](std::size_t depth, std::string_view inner) {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
  };
  const auto deepest = read_json_document(nested(max_json_nesting, "{}"));
  EXPECT_FALSE(deepest.has_value());
  const auto at_limit = read_json_document(nested(max_json_nesting - 1, "{}"));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(to_compact_json(at_limit->root()), nested(max_json_nesting - 1, "{}"));
  EXPECT_FALSE(read_json_document(nested(1000000, "")).has_value());
}

// The strings of a document are decoded inside its own text, escapes and all, where the values
// then point: what they read must be what another reader makes of the same text.
TEST(JsonTreeBuilder, StringsDecodedInPlaceReadAsAnotherReaderReadsThem) {
  const std::string text =
      R"({"a":[1,-2,3.5,"x\ny",true,null,{}],"b":{"c":"\u00e9\"\\","\u0041":"\ud83d\ude00"},)"
      R"("a2":18446744073709551616})";
  const JsonDocument document = read_document(text);
  EXPECT_EQ(owned_json(document.root()), nlohmann::json::parse(text));
  EXPECT_EQ(to_compact_json(document.root()),
            "{\"a\":[1,-2,3.5,\"x\\ny\",true,null,{}],\"a2\":1.8446744073709552e+19,"
            "\"b\":{\"A\":\"\xF0\x9F\x98\x80\",\"c\":\"\xC3\xA9\\\"\\\\\"}}");
  EXPECT_EQ(document.root().find("b")->find("c")->text(), "\xC3\xA9\"\\");

  // A long string whose only escape comes at its very end.
  const JsonDocument long_string = read_document("\"" + std::string(200000, 'x') + "\\t\"");
  EXPECT_EQ(long_string.root().text(), std::string(200000, 'x') + "\t");
}

TEST(JsonTreeBuilder, RepeatedKeyKeepsTheLaterValue) {
  EXPECT_EQ(to_compact_json(read_fixture(R"({"a":1,"a":2})")), R"({"a":2})");
}

TEST(JsonTreeBuilder, RefusesNestingNoAnswerNeeds) {
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  EXPECT_FALSE(read_json(deep).has_value());
  std::string fine(100, '[');
  fine += std::string(100, ']');
  EXPECT_TRUE(read_json(fine).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(read_json("\"" + std::string(5000, '[') + "\"").has_value());
}

}  // namespace
}  // namespace velnor
