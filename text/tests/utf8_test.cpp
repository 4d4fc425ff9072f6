/*
 * Checks the UTF-8 functions against byte sequences written out by hand, mostly at the edges where
 * a rule starts or stops to apply. Validity and the unfinished tail are driven by tables, decoding
 * by a text that mixes all four lengths, and encoding by a round trip through the decoder. The
 * tests share no state, so they can run in any order.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Sample {
  std::string_view bytes;
  bool valid;
  const char* what;
};

TEST(Utf8, AcceptsShortestFormsOnly) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of each literal, so the zero byte is a text of one byte and not
  // an empty one.
  const Sample samples[] = {
      {""sv, true, "empty"},
      {"plain ascii"sv, true, "ASCII"},
      {"\0"sv, true, "a zero byte is a character"},
      {"\xC2\x80"sv, true, "smallest two-byte"},
      {"\xE2\x82\xAC"sv, true, "euro sign"},
      {"\xEF\xBF\xBF"sv, true, "U+FFFF (a non-character is still well-formed)"},
      {"\xF0\x9F\x98\x80"sv, true, "emoji"},
      {"\xF4\x8F\xBF\xBF"sv, true, "U+10FFFF"},
      {"\xC0\x80"sv, false, "overlong zero"},
      {"\xC1\xBF"sv, false, "overlong two-byte"},
      {"\xE0\x9F\xBF"sv, false, "overlong three-byte"},
      {"\xF0\x8F\xBF\xBF"sv, false, "overlong four-byte"},
      {"\xED\xA0\x80"sv, false, "high surrogate"},
      {"\xED\xBF\xBF"sv, false, "low surrogate"},
      {"\xF4\x90\x80\x80"sv, false, "above U+10FFFF"},
      {"\xF8\x88\x80\x80\x80"sv, false, "five-byte lead"},
      {"\x80"sv, false, "lone continuation byte"},
      {"ok\xE2\x82"sv, false, "cut off at the end"},
      {"\xE2\x28\xA1"sv, false, "continuation byte missing"},
      {"\xFF"sv, false, "never a UTF-8 byte"},
  };
  for (const Sample& sample : samples) {
    EXPECT_EQ(utf8::is_valid(sample.bytes), sample.valid) << sample.what;
  }
}

TEST(Utf8, DecodesAndMovesPastEachCodePoint) {
  // Characters of one, two, three and four bytes in turn, so at must end at 10.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const char32_t expected[] = {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'};
  std::size_t at = 0;
  for (const char32_t code : expected) {
    const auto decoded = utf8::next_code_point(text, at);
    // Stops the test here on a failure, before the empty optional is read below.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, code);
  }
  EXPECT_EQ(at, text.size());
}

TEST(Utf8, LeavesThePositionOnAMalformedSequence) {
  // ED A0 80 has a proper lead and proper continuation bytes and is refused only once decoded, as
  // 0xD800, so this covers the latest point of failure.
  const std::string text = "a\xED\xA0\x80";
  std::size_t at = 1;
  EXPECT_FALSE(utf8::next_code_point(text, at));
  EXPECT_EQ(at, 1u);
}

// A piece of output that ends inside a character holds back the bytes of that character only.
TEST(Utf8, UnfinishedTailIsTheCutCharacterAtTheEnd) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xC3", 1},
      {"a\xC3\xA9", 0},
      {"a\xE2\x82", 2},
      {"a\xE2\x82\xAC", 0},
      {"a\xF0\x9F\x98", 3},
      {"a\xF0\x9F\x98\x80", 0},
      {"a\x80\x80\x80", 0},  // no character begins in the last three bytes
      {"\xC3", 1},
  };
  for (const auto& [text, tail] : cases)
    EXPECT_EQ(utf8::unfinished_tail(text), tail) << text.size();
}

TEST(Utf8, AppendWritesWhatNextCodePointReads) {
  // Both sides of each change in length are here: 0x7F takes one byte and 0x80 two, 0x7FF two and
  // 0x800 three, 0xFFFF three and 0x10000 four.
  for (const char32_t code :
       {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string encoded;
    utf8::append(encoded, code);
    std::size_t at = 0;
    EXPECT_EQ(utf8::next_code_point(encoded, at), code);
    EXPECT_EQ(at, encoded.size());
  }
}

}  // namespace
