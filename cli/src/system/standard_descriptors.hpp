#pragma once

namespace velnor {

// Makes sure standard input, output and error each hold something before anything else opens a
// file or a socket. A stream the program was started without (`velnor ... >&-`) would otherwise
// leave its number free, the next socket would take it, and the output would go into that socket
// and be reported as written. A stream that was closed is filled so that using it still fails:
// writing the output then ends the command with an error, as it should.
//
// False when a closed stream could not be filled; the program must then stop.
[[nodiscard]] bool fill_closed_standard_streams();

// A reader that closes the output pipe makes the next write fail, which is then reported in the
// exit status, instead of killing the program with a signal halfway through its output. (Only
// POSIX systems have that signal; on Windows the write fails anyway.)
void let_closed_pipes_fail_writes();

}  // namespace velnor
