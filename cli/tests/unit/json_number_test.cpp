#include "json/json_number.hpp"

#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velnor {
namespace {

using test_support::read_fixture;

TEST(JsonNumber, LengthIsThatOfTheNumberAtTheStart) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"0", 1},        {"-0", 2},      {"12,", 2}, {"1.5]", 3},    {"1e400 ", 5},
      {"-1E+400}", 7}, {"2.5e-3x", 6}, {"01", 1},  {"1e400.5", 5}, {"1e400e5", 5},
      {"", 0},         {"-", 0},       {"1.", 0},  {".5", 0},      {"1e", 0},
      {"1e+", 0},      {"+1", 0},      {"-x", 0},  {"1.e5", 0},    {"x1", 0},
  };
  for (const auto& [text, length] : cases)
    EXPECT_EQ(json_number_length(text), length) << text;
}

// Integers within 64 bits keep their kind (unsigned from 0 up, signed when negative), and
// everything else is a double; "-0" is the unsigned zero, so that it writes as 0 and reads back as
// the same kind (found by fuzzing).
TEST(JsonNumber, ValueKeepsTheKindOfItsText) {
  const struct {
    std::string_view text;
    JsonKind kind;
    double value;  // the double nearest the text
  } cases[] = {
      {"0", JsonKind::unsigned_number, 0},
      {"-0", JsonKind::unsigned_number, 0},
      {"7", JsonKind::unsigned_number, 7},
      {"-7", JsonKind::signed_number, -7},
      {"18446744073709551615", JsonKind::unsigned_number, 18446744073709551615.0},
      {"18446744073709551616", JsonKind::double_number, 18446744073709551616.0},
      {"-9223372036854775808", JsonKind::signed_number, -9223372036854775808.0},
      {"-9223372036854775809", JsonKind::double_number, -9223372036854775808.0},
      {"-0.0", JsonKind::double_number, 0},
      {"1.0", JsonKind::double_number, 1},
      {"1e2", JsonKind::double_number, 100},
      {"1E-1", JsonKind::double_number, 0.1},
      {"1e-400", JsonKind::double_number, 0},
  };
  for (const auto& c : cases) {
    const JsonValue value = json_number_value(c.text);
    EXPECT_EQ(value.kind(), c.kind) << c.text;
    const double read =
        value.kind() == JsonKind::unsigned_number ? static_cast<double>(value.as_unsigned())
        : value.kind() == JsonKind::signed_number ? static_cast<double>(value.as_signed())
                                                  : value.as_double();
    EXPECT_EQ(read, c.value) << c.text;
  }
  EXPECT_TRUE(std::signbit(json_number_value("-0.0").as_double()));
  EXPECT_EQ(json_number_value("-1e400").as_double(), -std::numeric_limits<double>::infinity());
  // The text is read as far as its length, not to the next character that ends a number.
  EXPECT_EQ(json_number_value(std::string_view("12345", 2)).as_unsigned(), 12U);
  EXPECT_EQ(json_number_value(std::string_view("1.55", 3)).as_double(), 1.5);
}

TEST(JsonNumber, MinusZeroIsTheUnsignedZero) {
  // Found by fuzzing: read as a signed zero it wrote as 0 and read back as another kind.
  for (const auto text : {"-0", "[-0]", "{\"a\":{\"b\":-0}}"}) {
    const Json value = read_fixture(text);
    const Json& zero = value.is_number() ? value : value.is_array() ? value[0] : value["a"]["b"];
    EXPECT_TRUE(zero.is_number_unsigned()) << text;
  }
  EXPECT_TRUE(read_fixture("-0.0").is_number_float());
  EXPECT_TRUE(read_fixture("-1").is_number_integer());
}

}  // namespace
}  // namespace velnor
