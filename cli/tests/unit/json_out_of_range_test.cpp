#include "json/json_out_of_range.hpp"

#include "json/json_writer.hpp"
#include "json/owned_json.hpp"
#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace velnor {
namespace {

using test_support::read_fixture;

TEST(JsonOutOfRange, OnlyTextThatMayHoldSuchANumberIsReadAgain) {
  const std::pair<std::string, bool> cases[] = {
      {"[1e99,1E+99,-2.5e-307,\"e12\"]", false},
      {"[1e308]", true},  // within the range, but read once more all the same
      {std::string(299, '9'), false},
      {"[1" + std::string(298, '0') + ",1.5]", false},
      {std::string(300, '9'), true},
      {"[1e400]", true},
      {"[1E+400]", true},
      {"[1e-400]", false},   // beneath the range, which the parser reads as zero
      {"[\"e100\"]", true},  // asked cheaply, so text in strings counts too
  };
  for (const auto& [text, may] : cases)
    EXPECT_EQ(may_hold_out_of_range_number(text), may) << text;
}

// Each number that may be beyond the range is replaced by "0" and spaces, so that every offset
// stays, and kept by its offset with the double it reads as. Only a whole number standing as a
// value is taken: never one in a string, nor one the parser would not read as a number anyway.
TEST(JsonOutOfRange, NumbersAreReplacedWhereTheyStand) {
  std::string text = R"({"a":[1e400, -1E+999],"b":0e500,"c":"1e400\" 1e400","d":1e308})";
  OutOfRangeNumbers found;
  replace_out_of_range_numbers(text, found);
  EXPECT_EQ(text, R"({"a":[0    , 0      ],"b":0    ,"c":"1e400\" 1e400","d":0    })");
  ASSERT_EQ(found.size(), 4U);
  EXPECT_EQ(found[0].offset, 6U);
  EXPECT_EQ(found[0].value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(found[1].offset, 13U);
  EXPECT_EQ(found[1].value, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(found[2].offset, 26U);
  EXPECT_EQ(found[2].value, 0.0);
  EXPECT_EQ(found[3].value, 1e308);
  EXPECT_EQ(find_replaced_number(found, 13), &found[1]);
  EXPECT_EQ(find_replaced_number(found, 14), nullptr);

  for (std::string untouched : {"--1e400", "[01e400]", "[1e400x]", "{1e400:1}", "[a1e400]",
                                "\"\\\"1e400\"", "[1e-400]", "[1e99]"}) {
    const std::string before = untouched;
    OutOfRangeNumbers none;
    replace_out_of_range_numbers(untouched, none);
    EXPECT_EQ(untouched, before);
    EXPECT_TRUE(none.empty()) << before;
  }
}

TEST(JsonOutOfRange, NumbersBeyondTheDoubleRangeReadAsInfiniteDoubles) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"1e309", "null"},
      {"[1e400]", "[null]"},
      {R"({"a":-1E+400,"b":2})", R"({"a":null,"b":2})"},
      {"1.5e99999999999999999999", "null"},
      {R"(["1e400",1e-400,)" + std::string(400, '9') + "]", R"(["1e400",0.0,null])"},
      // Any of the four kinds of white space may stand on either side, as in an answer written
      // with CR LF line ends.
      {"{\r\n  \"a\": 1e400\r\n}", R"({"a":null})"},
      {"[\r1e400\r,\t-1e400\t,\n1e400\n, 1e400 ]", "[null,null,null,null]"},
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
// exponent of three digits. However many there are, the text is gone through once more, not once
// for each; and no replacement lets through a text that is not JSON.
TEST(JsonOutOfRange, EveryOutOfRangeNumberIsFoundInOnePass) {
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
      {repeated("1e400", 10000), repeated("null", 10000)},
      {repeated("0e400", 100), repeated("0.0", 100)},
      {"[" + repeated("-1e999", 64) + "," + std::string(400, '9') + "]",
       "[" + repeated("null", 64) + ",null]"},
      {"{\"a\":\t1e400\n}", R"({"a":null})"},
      {"--1e400", std::nullopt},
      {"[1e400 5]", std::nullopt},
      {"[01e400]", std::nullopt},
      {"[1e4001e400]", std::nullopt},
      {"{1e400:1}", std::nullopt},
      {R"(["a" 1e400])", std::nullopt},
      {"[1e400,]", std::nullopt},
      {"[1e400 nul]", std::nullopt},
      {std::string(max_json_nesting + 1, '[') + "1e400" + std::string(max_json_nesting + 1, ']'),
       std::nullopt},
  };
  for (const auto& [text, compact] : cases) {
    const auto value = read_json(text);
    ASSERT_EQ(value.has_value(), compact.has_value()) << text.substr(0, 80);
    if (compact) {
      EXPECT_EQ(to_compact_json(*value), *compact) << text.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace velnor
