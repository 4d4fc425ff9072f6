// The wait for standard input, in the form this program is built with: Linux's (poll) or macOS's
// (select), both built and run here (cli/tests/CMakeLists.txt).
#include "system/posix/input_wait.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace velnor {
namespace {

using std::chrono::milliseconds;

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    if (::pipe(ends) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  void close_writer() {
    ::close(write_end);
    write_end = -1;
  }
};

TEST(InputWait, APipeIsReadyWithDataOrAtItsEndAndOtherwiseTheWaitRunsOut) {
  Pipe pipe;
  ASSERT_GE(pipe.read_end, 0);
  EXPECT_EQ(wait_until_readable(pipe.read_end, milliseconds{0}), 0);
  EXPECT_EQ(wait_until_readable(pipe.read_end, milliseconds{30}), 0);
  ASSERT_EQ(::write(pipe.write_end, "x", 1), 1);
  EXPECT_EQ(wait_until_readable(pipe.read_end, milliseconds{1000}), 1);
  char byte = 0;
  ASSERT_EQ(::read(pipe.read_end, &byte, 1), 1);
  pipe.close_writer();
  EXPECT_EQ(wait_until_readable(pipe.read_end, milliseconds{1000}), 1);
}

// A descriptor that is not open cannot be waited on: the caller must not go on to a read.
TEST(InputWait, ADescriptorThatIsNotOpenFails) {
  int closed = -1;
  {
    Pipe pipe;
    closed = pipe.read_end;
  }
  errno = 0;
  EXPECT_EQ(wait_until_readable(closed, milliseconds{30}), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(wait_until_readable(-1, milliseconds{30}), -1);
}

// A terminal, as `velnor login` reads one: ready once a line has been typed.
TEST(InputWait, ATerminalIsReadyOnceALineIsTyped) {
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  EXPECT_EQ(wait_until_readable(terminal, milliseconds{30}), 0);
  ASSERT_EQ(::write(controller, "line\n", 5), 5);
  EXPECT_EQ(wait_until_readable(terminal, milliseconds{5000}), 1);
  ::close(terminal);
  ::close(controller);
}

}  // namespace
}  // namespace velnor
