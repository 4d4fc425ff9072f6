#include "json/json_document.hpp"

#include "output/json_text.hpp"
#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <cstdlib>
#include <fstream>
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

TEST(JsonDocument, ReadsLargeContainersAsAnotherReaderDoes) {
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

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The address space this process has now, in bytes.
std::size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Each place the reader takes memory from, made to run short: the values waiting for their
// container, the parser's own memory (a pass that looks for numbers beyond the double range
// gathers each string there), and the room the text needs at its end. Running short is a failure
// of its own, never an exception and never a crash. Each case runs in a child process of its own
// (a death test), whose address space is then limited.
TEST(JsonDocumentDeathTest, RunningOutOfMemoryIsAFailureOfItsOwn) {
  constexpr std::size_t size = 32u << 20;
  const auto small_numbers = [] {
    std::string text = "[1";
    while (text.size() < size)
      text += ",1";
    return text + "]";
  };
  const auto long_string_and_a_number_beyond_the_range = [] {
    return "[\"" + std::string(size, 'x') + "\",1e400]";
  };
  const auto members = [] {
    std::string text = "{\"a\":0";
    for (int i = 0; text.size() < size; ++i)
      text += ",\"k" + std::to_string(i) + "\":0";
    return text + "}";
  };
  const struct {
    const char* name;
    std::string (*make)();
    bool padded;  // with room for the reader's padding, so that its values run short first
    double room;  // times the text's size
  } cases[] = {
      {"small numbers", +small_numbers, true, 1.0},
      {"a long string and a number beyond the range", +long_string_and_a_number_beyond_the_range,
       true, 0.5},
      {"members", +members, true, 1.0},
      {"no room for the padding", +small_numbers, false, 0.5},
  };
  for (const auto& c : cases) {
    const auto read_with_little_room = [&c] {
      std::string text = c.make();
      if (c.padded) {
        text.reserve(text.size() + json_text_padding);
      } else {
        text.shrink_to_fit();
      }
      const auto room = static_cast<rlim_t>(static_cast<double>(text.size()) * c.room);
      const rlimit limit{address_space_in_use() + room, RLIM_INFINITY};
      if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
      const auto document = read_json_document(std::move(text));
      std::_Exit(!document && document.error() == JsonReadFailure::out_of_memory ? 0 : 1);
    };
    EXPECT_EXIT(read_with_little_room(), ::testing::ExitedWithCode(0), "") << c.name;
  }
}
#endif

}  // namespace
}  // namespace velnor
