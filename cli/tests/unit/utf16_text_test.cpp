#include "system/utf16_text.hpp"
#include "system/windows_credential_limits.hpp"
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velnor {
namespace {

TEST(Utf16Text, RoundTripsTextOfEveryUtf8Length) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"{\"a\":1}", u"{\"a\":1}"},
      {"caf\xC3\xA9", u"caf\u00e9"},                         // two bytes
      {"\xE2\x82\xAC", u"\u20ac"},                           // three bytes
      {"\xEF\xBF\xBF", u"\uffff"},                           // the last of the basic plane
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},  // a surrogate pair
      {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},  // U+10FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16Text, RefusesMalformedUtf8) {
  for (const std::string_view bad : {
           "\x80",              // a continuation byte alone
           "\xC3",              // cut off
           "\xE2\x82",          // cut off
           "\xC0\xAF",          // overlong "/"
           "\xE0\x80\xAF",      // overlong
           "\xF0\x80\x80\xAF",  // overlong
           "\xED\xA0\x80",      // an encoded surrogate
           "\xF4\x90\x80\x80",  // above U+10FFFF
           "\xFF",
           "ok\xC3(",
       }) {
    EXPECT_EQ(utf8_to_utf16(bad), std::nullopt) << testing::PrintToString(bad);
  }
}

// What a console shows: every byte that begins no character is one U+FFFD, and the good text
// around it, astral characters included, comes through whole.
TEST(Utf16Text, ReplacesEachByteThatBeginsNoCharacter) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
      {"a\xFF"
       "b",
       u"a\uFFFD"
       "b"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},                // cut off: one for each byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // an encoded surrogate
      {"ok\xC3(\xE2\x82\xAC", u"ok\uFFFD(\u20ac"},  // good text after a bad byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16_replacing_invalid(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
  }
}

TEST(Utf16Text, RefusesUnpairedSurrogates) {
  for (const std::u16string& bad : {
           std::u16string{0xD83D},          // high at the end
           std::u16string{0xD83D, u'a'},    // high before an ordinary unit
           std::u16string{0xDE00},          // low alone
           std::u16string{0xDE00, 0xD83D},  // the pair the wrong way round
           std::u16string{0xD83D, 0xD83D, 0xDE00},
       }) {
    EXPECT_EQ(utf16_to_utf8(bad), std::nullopt);
    // Kept as text that no UTF-8 check accepts, so that it is refused where all text is checked.
    EXPECT_FALSE(utf8::is_valid(utf16_to_utf8_keeping_lone_surrogates(bad)));
  }
  const std::u16string paired{u'a', 0x00E9, 0xD83D, 0xDE00};
  EXPECT_EQ(utf16_to_utf8_keeping_lone_surrogates(paired), utf16_to_utf8(paired));
  EXPECT_EQ(utf16_to_utf8_keeping_lone_surrogates(std::u16string{u'a', 0xDE00}), "a\xED\xB8\x80");
}

TEST(Utf16Text, BlobIsLittleEndianWithoutATerminatingZero) {
  const std::u16string text{u'{', 0x00E9, 0xD83D, 0xDE00};
  const std::string bytes = utf16_to_le_bytes(text);
  EXPECT_EQ(bytes, std::string("{\0\xE9\0\x3D\xD8\x00\xDE", 8));

  const std::vector<unsigned char> blob(bytes.begin(), bytes.end());
  EXPECT_EQ(utf16_from_le_bytes(blob), text);
  EXPECT_EQ(utf16_from_le_bytes(std::vector<unsigned char>{}), u"");
  EXPECT_EQ(utf16_from_le_bytes(std::vector<unsigned char>{'{', 0, '}'}), std::nullopt);
}

TEST(WindowsCredentialLimits, CountsTheSecretInUtf16UnitsAndTheAccountInBytes) {
  const std::string server = "https://127.0.0.1";
  const std::string e_acute = "\xC3\xA9";
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string two_byte_1280;
  for (int i = 0; i < 1280; ++i)
    two_byte_1280 += e_acute;
  const struct {
    std::string account;
    std::string secret;
    bool fits;
  } cases[] = {
      {server, std::string(1280, 'a'), true},
      {server, std::string(1281, 'a'), false},
      {server, two_byte_1280, true},  // 2560 bytes, 1280 units
      {server, two_byte_1280 + "a", false},
      {server, std::string(1278, 'a') + emoji, true},  // a pair counts twice
      {server, std::string(1279, 'a') + emoji, false},
      {server, "bad \xC3", false},  // cannot become UTF-16 at all
      {server, "", true},
      {std::string(513, 'h'), "{}", true},
      {std::string(514, 'h'), "{}", false},
      {"", "{}", true},  // the target name is still ".Velnor CLI", never empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fits_windows_credential_limits(c.account, c.secret), c.fits)
        << c.account.size() << " account bytes, " << c.secret.size() << " secret bytes";
  }
}

}  // namespace
}  // namespace velnor
