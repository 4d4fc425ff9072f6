#include "json/json_document.hpp"

#include "json/json_writer.hpp"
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
using test_support::read_fixture;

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

TEST(JsonDocument, AcceptsOneValueWithJsonWhiteSpaceOnly) {
  EXPECT_TRUE(read_json(" \t\r\n{} \n").has_value());
  const std::string_view unreadable[] = {
      "",
      "   ",
      "{} x",
      "{}{}",
      "\xEF\xBB\xBF{}",
      "\"\xC3\"",
      "\"\xED\xA0\x80\"",
      "{\"a\":1,}",
      "\f{}",
      "[1,2",
      "NaN",
      // A NUL byte ends nothing: what follows it is still after the value.
      std::string_view("{}\0", 3),
      std::string_view("[1]\0garbage", 11),
      std::string_view("\"a\0\"", 4),
  };
  for (const auto text : unreadable)
    EXPECT_FALSE(read_json(text).has_value()) << text;
}

TEST(JsonDocument, RefusesWhatIsNotUtf8OrNotJson) {
  using namespace std::string_view_literals;
  const std::string_view unreadable[] = {
      "{}\0x"sv,
      "\"a\0b\""sv,
      R"("\udc00")",
      R"("\ud800")",
      R"({"\udfff":1})",
      "\"\xC0\xAF\""sv,
      "\"\xF4\x90\x80\x80\""sv,
      "01",
      "1.",
      "\xC3\xA9",
      // A character's first byte at the very end: read in place, its check must stop in the text
      // (found by fuzzing, under AddressSanitizer).
      "{\"aname:{}name.7\xF1",
      "\"\xF4",
      // Bad bytes after long ASCII runs, which the check passes over eight bytes at a time.
      "\"abcdefghijklmnop\xC0\xAFqrstuvwxyz\"",
      "\"abcdefghijklmnop\xED\xA0\x80qrstuvwxyz\"",
      "\"abcdefghijklmnopqrstuvwxyz0123456\x80\"",
  };
  for (const auto text : unreadable)
    EXPECT_FALSE(read_json(text).has_value()) << text;
  EXPECT_EQ(read_fixture(R"("\ud83d\ude00")"), Json("\xF0\x9F\x98\x80"));
  EXPECT_EQ(to_compact_json(read_fixture("1e-400")), "0.0");
}

TEST(JsonDocument, ANarrowedDocumentKeepsItsPartAlive) {
  auto document = read_json_document(R"({"result":{"tools":[{"name":"a"}]},"id":1})");
  ASSERT_TRUE(document.has_value());
  const JsonValue* result = document->root().find("result");
  ASSERT_NE(result, nullptr);
  JsonDocument narrowed = std::move(*document).narrowed_to(*result);
  // Moved once more, as the answer travels up to the command that prints it.
  const JsonDocument kept = std::move(narrowed);
  EXPECT_EQ(to_compact_json(kept.root()), R"({"tools":[{"name":"a"}]})");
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
// container, the numbers taken out of the text as beyond the double range, and an object's
// members. Running short is a failure of its own, never an exception and never a crash. Each case
// runs in a child process of its own (a death test), whose address space is then limited.
TEST(JsonDocumentDeathTest, RunningOutOfMemoryIsAFailureOfItsOwn) {
  constexpr std::size_t size = 32u << 20;
  const auto small_numbers = [] {
    std::string text = "[1";
    while (text.size() < size)
      text += ",1";
    return text + "]";
  };
  const auto numbers_beyond_the_range = [] {
    std::string text = "[1e400";
    while (text.size() < size)
      text += ",1e400";
    return text + "]";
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
    double room;  // times the text's size
  } cases[] = {
      {"small numbers", +small_numbers, 1.0},
      {"numbers beyond the range", +numbers_beyond_the_range, 1.0},
      {"members", +members, 1.0},
  };
  for (const auto& c : cases) {
    const auto read_with_little_room = [&c] {
      std::string text = c.make();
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
