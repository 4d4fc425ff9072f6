#pragma once

#include <spawn.h>

namespace velnor {

// Makes a program started with these actions and attributes receive no descriptor of ours but the
// three standard streams, and sets `flags` on the attributes besides. Each system has its own
// way: Linux closes the rest in the start's actions (linux/), macOS marks every descriptor
// close-on-exec for the start (macos/spawn_streams_only.cpp). False when it could not be arranged.
bool spawn_with_streams_only(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes,
                             short flags);

}  // namespace velnor
