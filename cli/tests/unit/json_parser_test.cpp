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

// The re-scan finds a number beyond the double range by the error's offset, and replaces the
// number there: the offset must be where the number begins, not where the parser gave up on it.
TEST(JsonParser, StopsAtANumberBeyondTheRangeWithItsStartAsTheOffset) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"[1, 1e400]", 4},
      {R"({"a":-1.5E+999})", 5},
      {"[" + std::string(400, '9') + "]", 1},
      {"  123456789e400", 2},
  };
  for (const auto& [text, start] : cases) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    JsonParser reader;
    rapidjson::BaseReaderHandler<> nothing;
    EXPECT_FALSE(reader.Parse<json_parse_flags>(bytes, nothing)) << text;
    EXPECT_EQ(reader.GetParseErrorCode(), rapidjson::kParseErrorNumberTooBig) << text;
    EXPECT_EQ(reader.GetErrorOffset(), start) << text;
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
