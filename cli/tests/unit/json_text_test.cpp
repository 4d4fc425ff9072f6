#include "output/json_text.hpp"

#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace velnor {
namespace {

using test_support::read_document;
using test_support::read_fixture;

TEST(JsonText, NumbersKeepTheKindTheyWereReadAs) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"5", "5"},
      {"-5", "-5"},
      {"2.50", "2.5"},
      {"1e2", "100.0"},
      {"1.0", "1.0"},
      {"1e0", "1.0"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"0.00000015", "1.5e-7"},
      {"1e16", "1e+16"},
      {"1.5e16", "1.5e+16"},
      {"1e15", "1000000000000000.0"},
      {"123.0", "123.0"},
      {"0.5", "0.5"},
      {"0.0", "0.0"},
      {"-0.0", "-0.0"},
      {"-0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"0.1", "0.1"},
      {"1e308", "1e+308"},
      {"5e-324", "5e-324"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(to_compact_json(read_fixture(input)), expected) << input;
    EXPECT_EQ(to_pretty_json(read_fixture(input)), expected) << input;
  }
}

TEST(JsonText, NonFiniteDoublesAreWrittenAsNull) {
  EXPECT_EQ(to_compact_json(Json(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(to_compact_json(Json(std::numeric_limits<double>::quiet_NaN())), "null");
}

TEST(JsonText, StringsEscapeOnlyWhatJsonRequires) {
  const Json value = std::string("a\nb\tc\x1b/\xC3\xA9\"\\\b\f\r\x01\x7f");
  EXPECT_EQ(to_compact_json(value), "\"a\\nb\\tc\\u001b/\xC3\xA9\\\"\\\\\\b\\f\\r\\u0001\x7f\"");
}

TEST(JsonText, ObjectsPrintInKeyOrderWithTwoSpaceIndent) {
  EXPECT_EQ(to_pretty_json(read_fixture(R"({"b":1,"a":2})")), "{\n  \"a\": 2,\n  \"b\": 1\n}");
  EXPECT_EQ(to_pretty_json(read_fixture(R"({"map":{},"list":[]})")),
            "{\n  \"list\": [],\n  \"map\": {}\n}");
  EXPECT_EQ(to_pretty_json(read_fixture(R"({"a":[1,{"b":null}]})")),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}");
  EXPECT_EQ(to_pretty_json(read_fixture("[]")), "[]");
  EXPECT_EQ(to_compact_json(read_fixture(R"({"b":[1,2],"a":{"c":"d"},"Z":true})")),
            R"({"Z":true,"a":{"c":"d"},"b":[1,2]})");
}

TEST(JsonText, KeysSortByBytesWithPrefixesFirst) {
  EXPECT_EQ(to_compact_json(read_fixture(R"({"b":1,"ab":2,"a":3,"Z":4,"\u00e9":5})")),
            "{\"Z\":4,\"a\":3,\"ab\":2,\"b\":1,\"\xC3\xA9\":5}");
}

TEST(JsonText, MemberTextIsEmptyUnlessTheMemberIsAString) {
  const JsonDocument value = read_document(R"({"s":"text","n":3})");
  EXPECT_EQ(member_text(value, "s"), "text");
  EXPECT_EQ(member_text(value, "n"), "");
  EXPECT_EQ(member_text(value, "missing"), "");
  EXPECT_EQ(member_text(read_document(R"(["s"])"), "s"), "");
}

TEST(JsonReading, AcceptsOneValueWithJsonWhiteSpaceOnly) {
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

TEST(JsonReading, RefusesWhatIsNotUtf8OrNotJson) {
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

TEST(JsonReading, NumbersBeyondTheDoubleRangeReadAsInfiniteDoubles) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"1e309", "null"},
      {"[1e400]", "[null]"},
      {R"({"a":-1E+400,"b":2})", R"({"a":null,"b":2})"},
      {"1.5e99999999999999999999", "null"},
      {R"(["1e400",1e-400,)" + std::string(400, '9') + "]", R"(["1e400",0.0,null])"},
  };
  for (const auto& [text, compact] : cases) {
    const auto value = read_json(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(to_compact_json(*value), compact) << text;
  }
  const auto negative = read_fixture("-1e400");
  ASSERT_TRUE(negative.is_number_float());
  EXPECT_TRUE(std::isinf(negative.get<double>()) && negative.get<double>() < 0);
  const auto zero = read_fixture("[0e400]");
  EXPECT_EQ(to_compact_json(zero), "[0.0]");
  // What follows an out-of-range number is still held to JSON's grammar (found by fuzzing).
  for (const std::string_view text : {"[1,1e184455.16016]", "1e400.5", "1e400e5", "[1e400-]"})
    EXPECT_FALSE(read_json(text).has_value()) << text;
}

// A number beyond the double range makes the parser stop, so the reader first scans for what may
// be one: a run of 300 digits or more (the shortest integer beyond the range has 309), or an
// exponent of three digits. Each found costs a pass over the text, and more than 64 are refused.
TEST(JsonReading, OutOfRangeNumbersAreFoundAndCounted) {
  const auto repeated = [](std::string_view value, int times) {
    std::string text = "[";
    for (int i = 0; i < times; ++i)
      text += std::string(i == 0 ? "" : ",") + std::string(value);
    return text + "]";
  };
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {std::string(308, '9'), "1e+308"},
      {std::string(309, '9'), "null"},
      {"-" + std::string(309, '9'), "null"},
      {"[1," + std::string(309, '9') + ".5e-3]", "[1,1e+306]"},
      {repeated("1e400", 64), repeated("null", 64)},
      {repeated("1e400", 65), std::nullopt},
      {"[" + repeated("-1e999", 64) + "," + std::string(400, '9') + "]", std::nullopt},
  };
  for (const auto& [text, compact] : cases) {
    const auto value = read_json(text);
    ASSERT_EQ(value.has_value(), compact.has_value()) << text;
    if (compact) {
      EXPECT_EQ(to_compact_json(*value), *compact) << text;
    }
  }
}

// The strings of a document are decoded inside its own text, escapes and all, where the values
// then point: what they read must be what another reader makes of the same text.
TEST(JsonReading, StringsDecodedInPlaceReadAsAnotherReaderReadsThem) {
  const std::string text =
      R"({"a":[1,-2,3.5,"x\ny",true,null,{}],"b":{"c":"\u00e9\"\\","\u0041":"\ud83d\ude00"},)"
      R"("a2":18446744073709551616})";
  const JsonDocument document = read_document(text);
  EXPECT_EQ(owned_json(document), nlohmann::json::parse(text));
  EXPECT_EQ(to_compact_json(document),
            "{\"a\":[1,-2,3.5,\"x\\ny\",true,null,{}],\"a2\":1.8446744073709552e+19,"
            "\"b\":{\"A\":\"\xF0\x9F\x98\x80\",\"c\":\"\xC3\xA9\\\"\\\\\"}}");
  EXPECT_EQ(document.root().find("b")->find("c")->text(), "\xC3\xA9\"\\");

  // A long string whose only escape comes at its very end.
  const JsonDocument long_string = read_document("\"" + std::string(200000, 'x') + "\\t\"");
  EXPECT_EQ(long_string.root().text(), std::string(200000, 'x') + "\t");
}

// Strings are scanned eight bytes at a time: a byte to escape is found wherever it stands in a
// word, and bytes that look alike to the scan (space, DEL, bytes of other characters) are not.
TEST(JsonText, EveryByteToEscapeIsFoundWhereverItStands) {
  const std::pair<char, std::string_view> escapes[] = {{'"', "\\\""},       {'\\', "\\\\"},
                                                       {'\n', "\\n"},       {'\x01', "\\u0001"},
                                                       {'\x1f', "\\u001f"}, {'\0', "\\u0000"}};
  const std::string plain = " \x7f\xC3\xA9!#[]~ \x7f\xC3\xA9!#[]~";
  for (const auto& [byte, escaped] : escapes) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      const std::string text = plain.substr(0, at) + byte + plain.substr(at);
      const std::string expected =
          "\"" + plain.substr(0, at) + std::string(escaped) + plain.substr(at) + "\"";
      EXPECT_EQ(to_compact_json(Json(text)), expected) << "at " << at;
    }
  }
}

TEST(JsonText, LongStringsAreEscapedLikeShortOnes) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "a\"b\\c\x01\n";
  std::string expected = "\"";
  for (int i = 0; i < 20000; ++i)
    expected += "a\\\"b\\\\c\\u0001\\n";
  expected += "\"";
  EXPECT_EQ(to_compact_json(Json(text)), expected);
  EXPECT_EQ(to_pretty_json(Json(text)), expected);
}

TEST(JsonReading, MinusZeroIsTheUnsignedZero) {
  // Found by fuzzing: read as a signed zero it wrote as 0 and read back as another kind.
  for (const auto text : {"-0", "[-0]", "{\"a\":{\"b\":-0}}"}) {
    const Json value = read_fixture(text);
    const Json& zero = value.is_number() ? value : value.is_array() ? value[0] : value["a"]["b"];
    EXPECT_TRUE(zero.is_number_unsigned()) << text;
  }
  EXPECT_TRUE(read_fixture("-0.0").is_number_float());
  EXPECT_TRUE(read_fixture("-1").is_number_integer());
}

TEST(JsonReading, RepeatedKeyKeepsTheLaterValue) {
  EXPECT_EQ(to_compact_json(read_fixture(R"({"a":1,"a":2})")), R"({"a":2})");
}

TEST(JsonReading, RefusesNestingNoAnswerNeeds) {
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
