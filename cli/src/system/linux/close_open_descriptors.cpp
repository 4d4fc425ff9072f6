#include "system/linux/close_open_descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace velnor {
namespace {

// The open descriptors from /proc, which names each one; none when /proc cannot be read.
bool open_descriptors_from_proc(int lowest, std::vector<int>& found) {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return false;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    int descriptor = -1;
    const char* name = entry->d_name;
    const char* end = name + std::strlen(name);
    const auto [stop, error] = std::from_chars(name, end, descriptor);
    if (error == std::errc{} && stop == end && descriptor >= lowest && descriptor != own) {
      found.push_back(descriptor);
    }
  }
  ::closedir(folder);
  return true;
}

}  // namespace

bool close_each_open_descriptor(posix_spawn_file_actions_t* actions, int lowest) {
  std::vector<int> open;
  if (!open_descriptors_from_proc(lowest, open)) {
    // Without /proc each possible descriptor is asked about, up to the process's limit or, where
    // that is boundless, as far as velnor's few descriptors can ever reach.
    constexpr long furthest = 1L << 16;
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), furthest);
    for (long descriptor = lowest; descriptor < limit; ++descriptor) {
      if (::fcntl(static_cast<int>(descriptor), F_GETFD) != -1) {
        open.push_back(static_cast<int>(descriptor));
      }
    }
  }
  for (const int descriptor : open) {
    if (posix_spawn_file_actions_addclose(actions, descriptor) != 0) return false;
  }
  return true;
}

}  // namespace velnor
