#include "system/posix/spawn_streams_only.hpp"

#include <unistd.h>

namespace velnor {

bool spawn_with_streams_only(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes,
                             short flags) {
  return posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1) == 0 &&
         posix_spawnattr_setflags(attributes, flags) == 0;
}

}  // namespace velnor
