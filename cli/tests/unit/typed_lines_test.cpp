#include "system/typed_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velnor {
namespace {

// Each line taken, as its text and whether it was too long.
using Lines = std::vector<std::pair<std::string, bool>>;
Lines all_lines(TypedLines& lines) {
  Lines taken;
  while (auto line = lines.take())
    taken.emplace_back(std::move(line->text), line->too_long);
  return taken;
}

TEST(TypedLines, LinesComeWholeWhateverPiecesTheBytesArriveIn) {
  TypedLines lines(16);
  lines.add("http://a");
  EXPECT_FALSE(lines.take().has_value());
  lines.add("/b\r");
  EXPECT_FALSE(lines.take().has_value());
  lines.add("\n\nsecond\nthi");
  EXPECT_EQ(all_lines(lines), (Lines{{"http://a/b", false}, {"", false}, {"second", false}}));
  lines.add("rd\n");
  EXPECT_EQ(all_lines(lines), (Lines{{"third", false}}));
}

TEST(TypedLines, ALineLongerThanTheLimitIsOnlyKnownToBeTooLong) {
  TypedLines lines(8);
  lines.add("12345678\n");    // exactly the limit
  lines.add("12345678\r\n");  // the limit and a carriage return
  lines.add("123456789\n");   // one byte too many
  lines.add("1234");          // too long, arriving in pieces
  lines.add("56789abcdef");
  lines.add("ghi\nafter\n");
  EXPECT_EQ(
      all_lines(lines),
      (Lines{{"12345678", false}, {"12345678", false}, {"", true}, {"", true}, {"after", false}}));
}

}  // namespace
}  // namespace velnor
