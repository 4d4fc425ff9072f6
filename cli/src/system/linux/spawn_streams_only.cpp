#include "system/posix/spawn_streams_only.hpp"
#include "system/linux/close_open_descriptors.hpp"

#include <dlfcn.h>
#include <unistd.h>

namespace velnor {
namespace {

using CloseFrom = int (*)(posix_spawn_file_actions_t*, int);

// The C library's close-from action (glibc 2.34 and later), looked up when the browser is started
// rather than linked, so that the program also starts on an older C library.
CloseFrom close_from_action() {
  return reinterpret_cast<CloseFrom>(
      ::dlsym(RTLD_DEFAULT, "posix_spawn_file_actions_addclosefrom_np"));
}

}  // namespace

bool spawn_with_streams_only(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes,
                             short flags) {
  const int lowest = STDERR_FILENO + 1;
  const CloseFrom close_from = close_from_action();
  const bool closed = close_from != nullptr ? close_from(actions, lowest) == 0
                                            : close_each_open_descriptor(actions, lowest);
  return closed && posix_spawnattr_setflags(attributes, flags) == 0;
}

}  // namespace velnor
