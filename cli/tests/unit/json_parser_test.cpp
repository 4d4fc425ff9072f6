#include "json/json_parser.hpp"

#include <gtest/gtest.h>

#include <rapidjson/memorystream.h>

#include <string>
#include <vector>

// The parser's own behaviour that the reader relies on, held here so that a new version of the
// parser that changed it fails these tests rather than the reader's results.

namespace velnor {
namespace {

// Gathers the numbers it is handed, where they stand.
class NumberPlaces : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NumberPlaces> {
 public:
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    numbers.emplace_back(text, length);
    return true;
  }
  std::vector<std::pair<const char*, rapidjson::SizeType>> numbers;
};

// The reader takes out, before parsing, every number with 300 digits before its point or a
// positive exponent of three digits, since the parser stops at some of those. It must stop at no
// other number, even one beyond the double range, which it hands over as text like any other.
TEST(JsonParser, StopsOnlyAtANumberWithManyDigitsOrALargeExponent) {
  const std::pair<std::string, bool> cases[] = {
      {"[1, 1e400]", false},
      {R"({"a":-1.5E+999})", false},
      {"[" + std::string(400, '9') + "]", false},
      {"0e400", false},
      {"[1e308, 1e-99999, 2.5e99]", true},
      {std::string(299, '9'), true},
      {std::string(299, '9') + ".5e99", true},  // beyond the range, read as text all the same
      {"-" + std::string(299, '9') + "e99", true},
      {"0." + std::string(400, '0') + "1e99", true},
  };
  for (const auto& [text, read] : cases) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    JsonParser reader;
    rapidjson::BaseReaderHandler<> nothing;
    EXPECT_EQ(reader.Parse<json_parse_flags>(bytes, nothing), read) << text;
    if (!read) {
      EXPECT_EQ(reader.GetParseErrorCode(), rapidjson::kParseErrorNumberTooBig) << text;
    }
  }
}

// The builder tells a replaced number by its offset in the text: read in place, each number must
// be handed over as a pointer into the text itself, at the number's first character, with its
// length, and the text around it left as it was.
TEST(JsonParser, ReadInPlaceHandsNumbersOverWhereTheyStand) {
  std::string text = R"({"a\n":[12, -3.5e2,0],"b":"x\ty","c":1e-400})";
  const std::string original = text;
  rapidjson::InsituStringStream bytes(text.data());
  JsonParser reader;
  NumberPlaces places;
  ASSERT_TRUE(reader.Parse<json_parse_flags | rapidjson::kParseInsituFlag>(bytes, places));
  const std::pair<std::size_t, std::string_view> expected[] = {
      {8, "12"}, {12, "-3.5e2"}, {19, "0"}, {37, "1e-400"}};
  ASSERT_EQ(places.numbers.size(), std::size(expected));
  for (std::size_t i = 0; i < places.numbers.size(); ++i) {
    const auto [at, length] = places.numbers[i];
    EXPECT_EQ(at, text.data() + expected[i].first) << i;
    EXPECT_EQ(std::string_view(at, length), expected[i].second) << i;
    EXPECT_EQ(original.substr(expected[i].first, length), expected[i].second) << i;
  }
}

}  // namespace
}  // namespace velnor
