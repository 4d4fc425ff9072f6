#pragma once

#include <spawn.h>

namespace velnor {

// Adds to `actions` a close of every descriptor from `lowest` up that is open now: the fallback
// where the C library has no close-from action (glibc before 2.34, which the portable programs
// still run on). Closing one that has been closed since does no harm: the start ignores it.
// False when an action could not be added.
bool close_each_open_descriptor(posix_spawn_file_actions_t* actions, int lowest);

}  // namespace velnor
