#pragma once

#include <string>
#include <string_view>

namespace velnor {

// Text that came from the service, made safe to show. A terminal acts on control characters (set
// the window title, clear the screen, write the clipboard), so a service must not be able to send
// it any.

// Every C0 control character other than line feed and tab, DEL, every C1 control character
// (U+0080..U+009F, in UTF-8 the bytes C2 80..C2 9F), and the bidirectional embeddings, overrides
// and isolates (U+202A..U+202E, U+2066..U+2069), which would turn the text after them around,
// written as a visible escape \u followed by four lower-case hexadecimal digits, e.g. ESC as
// \u001b. Everything else is kept byte for byte.
std::string escape_controls(std::string_view text);

// How many bytes at the end of the text may be the start of a character that escape_controls
// escapes, which only the bytes still to come can tell (0 to 2).
std::size_t partial_control_length(std::string_view text);

// Text for a one-line message: each line break (CR LF, CR or LF) and every other control character
// as above, tab included, becomes one space.
std::string one_line(std::string_view text);

// Whether the text holds no control character of any kind: none that escape_controls escapes, and
// no line feed or tab either. Such a text shows as itself, on one line, wherever it is printed.
bool holds_no_controls(std::string_view text);

}  // namespace velnor
