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
  } cases[] = {
      {"plain text", "plain text", "plain text"},
      {"a\tb\nc", "a\tb\nc", "a b c"},
      {"a\r\nb\rc", "a\\u000d\nb\\u000dc", "a b c"},
      {std::string_view("\0\x1b\x1f\x7f", 4), "\\u0000\\u001b\\u001f\\u007f", "    "},
      // C1 in UTF-8; the characters just around it (U+007E, U+00A0) are no controls.
      {"\xc2\x80\xc2\x9f~\xc2\xa0", "\\u0080\\u009f~\xc2\xa0", "  ~\xc2\xa0"},
      // A C2 that opens nothing, and one at the very end, are left to the terminal as they are.
      {"\xc2"
       "A\xc2",
       "\xc2"
       "A\xc2",
       "\xc2"
       "A\xc2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.text), c.escaped) << c.text;
    EXPECT_EQ(one_line(c.text), c.one_line) << c.text;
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

  StandardConsole::TerminalStream pipe(false);
  EXPECT_EQ(pipe.take("\x1b\xc2"), "\x1b\xc2");
  EXPECT_EQ(pipe.finish(), "");
}

}  // namespace
}  // namespace velnor
