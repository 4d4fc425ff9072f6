/*
 * Checks the JSON writer by comparing whole output texts, byte for byte, in the one-line and the
 * indented layout. Most input is first read from JSON text, so those expectations cover the reader
 * and the writer together; values the reader is not needed for, such as NaN or long strings, are
 * built directly. Later cases write from views and assembled objects instead of one finished
 * value, and hold them to the text an ordinary value gives.
 */
#include "json/json_writer.hpp"

#include "json/json_document.hpp"
#include "json/json_members.hpp"

#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace velnor {
namespace {

using test_support::read_document;
using test_support::read_fixture;

// Kind and notation both matter here. Text with a point or exponent stays a double, so 1e2 comes
// back as 100.0, while -0 becomes the integer 0. Integers beyond the 64-bit ranges turn into
// doubles: 18446744073709551615 is kept exactly, one more gives 1.8446744073709552e+19. Doubles
// stay in plain digits from 0.00001 to 1e15 in these cases, and take an exponent at 0.000001 and
// 1e16.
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
  // Empty containers stay on one line even in the indented layout.
  EXPECT_EQ(to_pretty_json(read_fixture(R"({"map":{},"list":[]})")),
            "{\n  \"list\": [],\n  \"map\": {}\n}");
  EXPECT_EQ(to_pretty_json(read_fixture(R"({"a":[1,{"b":null}]})")),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}");
  EXPECT_EQ(to_pretty_json(read_fixture("[]")), "[]");
  EXPECT_EQ(to_compact_json(read_fixture(R"({"b":[1,2],"a":{"c":"d"},"Z":true})")),
            R"({"Z":true,"a":{"c":"d"},"b":[1,2]})");
}

TEST(JsonText, KeysSortByBytesWithPrefixesFirst) {
  // The escaped key is decoded before sorting, so it compares by its first byte 0xC3, above every
  // ASCII letter; Z (0x5A) comes before a (0x61).
  EXPECT_EQ(to_compact_json(read_fixture(R"({"b":1,"ab":2,"a":3,"Z":4,"\u00e9":5})")),
            "{\"Z\":4,\"a\":3,\"ab\":2,\"b\":1,\"\xC3\xA9\":5}");
}

TEST(JsonText, StringMemberIsOnlyAStringMemberOfAnObject) {
  const JsonDocument value = read_document(R"({"s":"text","n":3})");
  EXPECT_EQ(string_member(value.root(), "s"), "text");
  EXPECT_EQ(string_member(value.root(), "n"), std::nullopt);
  EXPECT_EQ(string_member(value.root(), "missing"), std::nullopt);
  // An array holding the text "s" has no member of that name, so a root that is not an object
  // gives nullopt too.
  EXPECT_EQ(string_member(read_document(R"(["s"])").root(), "s"), std::nullopt);
}

// A selection is written from the values where they stand, in either layout, and an empty one is
// an empty array.
TEST(JsonText, ASelectionWritesOnlyTheValuesItTakes) {
  const JsonDocument list = read_document(R"([1,{"a":2},3])");
  // The predicate is a plain function pointer, so only lambdas without captures can be passed.
  const auto write = [&list](JsonLayout layout, bool (*take)(const JsonValue&)) {
    JsonSink sink;
    write_json(JsonSelection{list.root().elements(), take}, layout, sink);
    return sink.take();
  };
  const auto numbers = [](const JsonValue& value) { return value.is_number(); };
  const auto none = [](const JsonValue& /*value*/) { return false; };
  EXPECT_EQ(write(JsonLayout::one_line, numbers), "[1,3]");
  EXPECT_EQ(write(JsonLayout::indented, numbers), "[\n  1,\n  3\n]");
  EXPECT_EQ(write(JsonLayout::indented, none), "[]");
  EXPECT_EQ(write(JsonLayout::one_line, none), "[]");
}

// Strings are scanned eight bytes at a time: a byte to escape is found wherever it stands in a
// word, and bytes that look alike to the scan (space, DEL, bytes of other characters) are not.
TEST(JsonText, EveryByteToEscapeIsFoundWhereverItStands) {
  const std::pair<char, std::string_view> escapes[] = {{'"', "\\\""},       {'\\', "\\\\"},
                                                       {'\n', "\\n"},       {'\x01', "\\u0001"},
                                                       {'\x1f', "\\u001f"}, {'\0', "\\u0000"}};
  // The neighbours of the escaped bytes are here on purpose: ! and # surround the quote, [ and ]
  // the backslash, and space follows 0x1f. With the inserted byte the text is 19 long, two full
  // words and a tail of three.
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
  // Each round adds seven bytes, so the bytes to escape shift through every position of an
  // eight-byte word.
  for (int i = 0; i < 20000; ++i)
    text += "a\"b\\c\x01\n";
  std::string expected = "\"";
  for (int i = 0; i < 20000; ++i)
    expected += "a\\\"b\\\\c\\u0001\\n";
  expected += "\"";
  EXPECT_EQ(to_compact_json(Json(text)), expected);
  EXPECT_EQ(to_pretty_json(Json(text)), expected);
}

// A built object is written exactly as the same value built whole would be, whichever kind each
// member is: read, built, a list read with items after it, or a built object inside.
TEST(JsonText, ABuiltObjectIsWrittenLikeTheSameValueBuiltWhole) {
  // The document is a temporary, so the members set below depend on the object keeping it.
  BuiltObject object;
  const JsonValue& read = object.keep(
      read_document(R"({"list":[1,{"a":[]}],"empty":[],"text":"x\ny","deep":{"b":2}})"));
  for (const JsonMember& member : read.members())
    object.set(member.key, member.value);
  object.append("list", Json("more"));
  // An appended array becomes one element; its items are not spliced in.
  object.append("list", Json::array());
  object.append("empty", Json(3));
  // Appending to a member that is not a list replaces it: the string is dropped and [true]
  // remains.
  object.append("text", Json(true));
  object.set("built", Json{{"z", nullptr}, {"y", 1.5}});
  BuiltObject inner;
  object.set("inner", inner);
  BuiltObject outer;
  // Set before "id" although it sorts after it, so the output cannot simply follow the order of
  // calls.
  outer.set("object", object);
  outer.set("id", Json(1));

  const Json whole = {{"id", 1},
                      {"object",
                       {{"list", Json::array({1, {{"a", Json::array()}}, "more", Json::array()})},
                        {"empty", Json::array({3})},
                        {"text", Json::array({true})},
                        {"deep", {{"b", 2}}},
                        {"built", {{"z", nullptr}, {"y", 1.5}}},
                        {"inner", Json::object()}}}};
  EXPECT_EQ(to_pretty_json(outer), to_pretty_json(whole));
  // The computed size must count indentation and line breaks exactly as they are written.
  EXPECT_EQ(json_text_size(outer, JsonLayout::indented), to_pretty_json(whole).size());
  EXPECT_EQ(to_compact_json(outer), to_compact_json(whole));
  EXPECT_EQ(to_compact_json(BuiltObject()), "{}");
  EXPECT_EQ(to_pretty_json(BuiltObject()), "{}");
}

}  // namespace
}  // namespace velnor
