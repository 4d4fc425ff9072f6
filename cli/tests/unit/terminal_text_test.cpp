#include "system/terminal_text.hpp"
#include "system/console.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(TerminalText, EscapesControlsAndKeepsEverythingElse) {
  const struct {
    std::string_view text;
    std::string_view escaped;
    std::string_view one_line;
    bool holds_no_controls;
  } cases[] = {
      {"plain text", "plain text", "plain text", true},
      {"a\tb\nc", "a\tb\nc", "a b c", false},
      {"a\r\nb\rc", "a\\u000d\nb\\u000dc", "a b c", false},
      {std::string_view("\0\x1b\x1f\x7f", 4), "\\u0000\\u001b\\u001f\\u007f", "    ", false},
      // C1 in UTF-8; the characters just around it (U+007E, U+00A0) are no controls.
      {"\xc2\x80\xc2\x9f~\xc2\xa0", "\\u0080\\u009f~\xc2\xa0", "  ~\xc2\xa0", false},
      {"~\xc2\xa0", "~\xc2\xa0", "~\xc2\xa0", true},
      // The bidirectional controls, which would turn the text after them around, and the
      // characters just outside their ranges (U+2029, U+202F, U+2065, U+206A), which are not.
      {"a\u202ab\u202ec\u2066d\u2069e", "a\\u202ab\\u202ec\\u2066d\\u2069e",
       "a\u202ab\u202ec\u2066d\u2069e", false},
      {"a\u2069", "a\\u2069", "a\u2069", false},
      {"\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a", true},
      // A C2 that opens nothing, and one at the very end, are left to the terminal as they are.
      {"\xc2"
       "A\xc2",
       "\xc2"
       "A\xc2",
       "\xc2"
       "A\xc2",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.text), c.escaped) << c.text;
    EXPECT_EQ(one_line(c.text), c.one_line) << c.text;
    EXPECT_EQ(holds_no_controls(c.text), c.holds_no_controls) << c.text;
  }
}

// Output comes in pieces that may split a C1 character between them.
TEST(TerminalText, ATerminalStreamEscapesAcrossPieces) {
  StandardConsole::TerminalStream terminal(true);
  std::string shown = terminal.take("a\xc2");
  shown += terminal.take(
      "\x9b"
      "b\xc2");
  shown += terminal.take("\xa0\xc2");
  shown += terminal.finish();
  EXPECT_EQ(shown, "a\\u009bb\xc2\xa0\xc2");

  // A bidirectional control split after its first and after its second byte, and pieces that end
  // in what only looked like the start of one.
  StandardConsole::TerminalStream bidi(true);
  shown = bidi.take("x\xe2");
  shown += bidi.take("\x80\xae|\xe2\x81");
  shown += bidi.take("\xa6|\xe2\x80");
  shown += bidi.take("\x94|\xe2");
  shown += bidi.finish();
  EXPECT_EQ(shown, "x\\u202e|\\u2066|\u2014|\xe2");

  StandardConsole::TerminalStream pipe(false);
  EXPECT_EQ(pipe.take("\x1b\xc2"), "\x1b\xc2");
  EXPECT_EQ(pipe.finish(), "");
}

}  // namespace
}  // namespace velnor
