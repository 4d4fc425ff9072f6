#pragma once

#include <string>
#include <string_view>

namespace velnor {

// Text that came from the service, made safe to show. A terminal acts on control characters (set
// the window title, clear the screen, write the clipboard), so a service must not be able to send
// it any.

// Every C0 control character other than line feed and tab, DEL, and every C1 control character
// (U+0080..U+009F, in UTF-8 the bytes C2 80..C2 9F) written as a visible escape \u followed by four
// lower-case hexadecimal digits, e.g. ESC as \u001b. Everything else is kept byte for byte.
std::string escape_controls(std::string_view text);

// Text for a one-line message: each line break (CR LF, CR or LF) and every other control character
// as above, tab included, becomes one space.
std::string one_line(std::string_view text);

}  // namespace velnor
