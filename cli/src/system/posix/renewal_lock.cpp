#include "system/renewal_lock.hpp"

#include "handle/owned.hpp"

#include <cerrno>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The lock on POSIX systems: flock on a file of mode 0600 in a private folder.
namespace velnor {
namespace {

// How often a waiting command looks again. flock cannot wait with a time limit, and a blocking
// wait interrupted by a timer signal would reach into the whole process's signal handling.
constexpr std::chrono::milliseconds poll_interval{20};

struct FileDescriptorTraits {
  using Native = int;
  static constexpr int invalid = -1;
  static void close(int descriptor) { ::close(descriptor); }
};
using OwnedFileDescriptor = handle::Owned<FileDescriptorTraits>;

// Only a folder or file of this user's own that nobody else can write to is trusted: anyone who
// could replace the lock file could hold every renewal back for the whole wait.
bool is_private(const struct stat& status) {
  return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

struct Place {
  std::string base;  // a folder the system or the user provides
  bool make_base;    // whether velnor may create the base when it is missing
};

// The user's runtime folder first (per login, in memory, private by definition), else the cache
// folder. Relative values are ignored, as the base-directory convention asks.
std::vector<Place> places(const Environment& env) {
  std::vector<Place> found;
  const auto absolute = [](const std::optional<std::string>& path) {
    return path && !path->empty() && path->front() == '/';
  };
  if (const auto runtime = env.get("XDG_RUNTIME_DIR"); absolute(runtime)) {
    found.push_back({*runtime, false});
  }
  if (const auto cache = env.get("XDG_CACHE_HOME"); absolute(cache)) {
    found.push_back({*cache, true});
  } else if (const auto home = env.get("HOME"); absolute(home)) {
    found.push_back({*home + "/.cache", true});
  }
  return found;
}

// The "velnor" folder inside the place, made with mode 0700 when missing, opened without
// following a link so that what is checked is what is used.
OwnedFileDescriptor open_private_folder(const Place& place) {
  if (place.make_base) (void)::mkdir(place.base.c_str(), 0700);
  const std::string folder = place.base + "/velnor";
  (void)::mkdir(folder.c_str(), 0700);
  OwnedFileDescriptor opened(
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!opened.is_open() || ::fstat(opened.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      !is_private(status)) {
    return OwnedFileDescriptor();
  }
  return opened;
}

OwnedFileDescriptor open_lock_file(const OwnedFileDescriptor& folder, const std::string& name) {
  OwnedFileDescriptor opened(
      ::openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat status {};
  if (!opened.is_open() || ::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !is_private(status)) {
    return OwnedFileDescriptor();
  }
  return opened;
}

}  // namespace

// Closing the file lets go of the lock; so does the kernel when the process dies holding it.
struct RenewalLock::Held {
  explicit Held(OwnedFileDescriptor locked) : file(std::move(locked)) {}
  OwnedFileDescriptor file;
};

RenewalLock::RenewalLock() = default;
RenewalLock::RenewalLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
RenewalLock::~RenewalLock() = default;
RenewalLock::RenewalLock(RenewalLock&&) noexcept = default;
RenewalLock& RenewalLock::operator=(RenewalLock&&) noexcept = default;

RenewalLock take_renewal_lock(const Environment& env, std::string_view server,
                              std::chrono::milliseconds wait) {
  const std::string name = renewal_lock_name(server);
  for (const Place& place : places(env)) {
    const OwnedFileDescriptor folder = open_private_folder(place);
    if (!folder.is_open()) continue;
    OwnedFileDescriptor file = open_lock_file(folder, name);
    if (!file.is_open()) continue;

    // Every process that got this far waits on this same file; falling back to another place
    // after a long wait would only put it beside a lock that nobody else takes.
    const auto give_up = std::chrono::steady_clock::now() + wait;
    while (true) {
      if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
        return RenewalLock(std::make_unique<RenewalLock::Held>(std::move(file)));
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return {};
      if (std::chrono::steady_clock::now() >= give_up) return {};
      std::this_thread::sleep_for(poll_interval);
    }
  }
  return {};
}

}  // namespace velnor
