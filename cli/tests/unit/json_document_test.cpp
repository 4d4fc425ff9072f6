#include "json/json_document.hpp"

#include "output/json_text.hpp"
#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

using test_support::read_document;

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

TEST(JsonDocument, ReadsLargeContainersAsTheBuiltValueWrites) {
  // The document and the value built from the same text must print the same bytes: the one is read
  // by the arena reader, the other copied member by member into the owning value.
  for (int which = 0; which < 3; ++which) {
    const std::string text = large_texts_case(which);
    const auto document = read_json_document(text);
    ASSERT_TRUE(document.has_value()) << which;
    const Json owned = owned_json(document->root());
    EXPECT_EQ(to_compact_json(document->root()), to_compact_json(owned)) << which;
    EXPECT_EQ(to_pretty_json(document->root()), to_pretty_json(owned)) << which;
  }
}

TEST(JsonDocument, ObjectsAreSortedAndKeepTheLaterOfRepeatedKeys) {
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
  EXPECT_EQ(to_compact_json(small), R"({"a":4,"b":3,"c":{"x":{},"y":[]}})");
}

TEST(JsonDocument, KindsAndTextAreAsRead) {
  const JsonDocument value =
      read_document(R"({"u":7,"s":-7,"d":7.5,"t":"a\u00e9\n","b":false,"n":null,"l":[1]})");
  const JsonValue& root = value.root();
  EXPECT_EQ(root.find("u")->kind(), JsonKind::unsigned_number);
  EXPECT_EQ(root.find("s")->as_signed(), -7);
  EXPECT_EQ(root.find("d")->as_double(), 7.5);
  EXPECT_EQ(root.find("t")->text(), "a\xC3\xA9\n");
  EXPECT_TRUE(root.find("b")->is_boolean());
  EXPECT_FALSE(root.find("b")->as_boolean());
  EXPECT_TRUE(root.find("n")->is_null());
  EXPECT_EQ(root.find("l")->size(), 1U);
  // Asking a value for another kind gives nothing rather than reinterpreting it.
  EXPECT_EQ(root.find("u")->text(), "");
  EXPECT_EQ(root.find("t")->as_unsigned(), 0U);
  EXPECT_TRUE(root.find("t")->elements().empty());
  EXPECT_EQ(root.find("l")->find("0"), nullptr);
}

TEST(JsonDocument, ANarrowedDocumentKeepsItsPartAlive) {
  auto document = read_json_document(R"({"result":{"tools":[{"name":"a"}]},"id":1})");
  ASSERT_TRUE(document.has_value());
  const JsonValue* result = document->root().find("result");
  ASSERT_NE(result, nullptr);
  JsonDocument narrowed = std::move(*document).narrowed_to(*result);
  // Moved once more, as the answer travels up to the command that prints it.
  const JsonDocument kept = std::move(narrowed);
  EXPECT_EQ(to_compact_json(kept), R"({"tools":[{"name":"a"}]})");
}

TEST(JsonDocument, NestingAtTheLimitReadsAndOneDeeperDoesNot) {
  const auto nested = [](std::size_t depth, std::string_view inner) {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
  };
  const auto deepest = read_json_document(nested(max_json_nesting, "{}"));
  EXPECT_FALSE(deepest.has_value());
  const auto at_limit = read_json_document(nested(max_json_nesting - 1, "{}"));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(to_compact_json(*at_limit), nested(max_json_nesting - 1, "{}"));
  EXPECT_FALSE(read_json_document(nested(1000000, "")).has_value());
}

}  // namespace
}  // namespace velnor
