#include "system/debug_log.hpp"

#include "support/write_recorder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

// Whatever a caller hands the sink (libcurl's error text quoting a certificate's name, say), each
// line it writes is one line of printable text: nothing can forge a second debug line, drive a
// terminal or turn the text around.
TEST(DebugLog, EveryLineIsOneLineOfPrintableText) {
  const struct {
    std::string given;
    std::string written;
  } cases[] = {
      {"plain text, Zürich", "plain text, Zürich"},
      {"name 'a\nvelnor: debug: forged' does not match",
       "name 'a\\u000avelnor: debug: forged' "
       "does not match"},
      {"cr\rlf\r\ntab\tnul" + std::string(1, '\0') + "end",
       "cr\\u000dlf\\u000d\\u000atab\\u0009nul\\u0000end"},
      {"\x1b]0;title\x07\x7f", "\\u001b]0;title\\u0007\\u007f"},
      // C1 controls, the line and paragraph separators, the bidirectional controls.
      {"\xc2\x85\xc2\x9b", "\\u0085\\u009b"},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\u2028b\\u2029"},
      {"\xe2\x80\xae"
       "evil\xe2\x81\xa6\xe2\x80\x8f",
       "\\u202eevil\\u2066\\u200f"},
      // Bytes that are not UTF-8 are named, not passed on.
      {"bad \xff\xc3 end \xed\xa0\x80", "bad \\xff\\xc3 end \\xed\\xa0\\x80"},
  };
  MapEnvironment env;
  env.set("VELNOR_DEBUG", "1");
  for (const auto& c : cases) {
    test_support::WriteRecorder console;
    const DebugLog debug(env, console);
    debug.line(c.given);
    ASSERT_EQ(console.errs.size(), 1u);
    EXPECT_EQ(console.errs[0], "velnor: debug: " + c.written + "\n") << c.written;
  }
}

}  // namespace
}  // namespace velnor
