/*
 * Sets the spawn flag that closes in the child every descriptor its file actions did not set up.
 */
#include "system/posix/spawn_streams_only.hpp"

namespace velnor {

bool spawn_with_streams_only(posix_spawn_file_actions_t* /*actions*/, posix_spawnattr_t* attributes,
                             short flags) {
  return posix_spawnattr_setflags(attributes, flags | POSIX_SPAWN_CLOEXEC_DEFAULT) == 0;
}

}  // namespace velnor
