#pragma once

#include "system/environment.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace velnor {

// How long a command waits for another velnor's renewal of the same sign-in before it renews on
// its own, as it would with no lock at all.
inline constexpr std::chrono::seconds renewal_lock_wait{10};

// A lock shared by every velnor process of this user for one server address, held while one of
// them renews that address's sign-in. The others wait for it and then take the sign-in it stored,
// instead of spending a refresh token that the service accepts only once.
//
// The lock of each system, in its platform folder:
//   Linux and macOS: flock on a file of mode 0600 in a private folder (posix/renewal_lock.cpp);
//   Windows: a named mutex in the session's namespace (windows/renewal_lock.cpp, which the build
//   compiles on Windows only).
// The kernel lets go of either when the process that holds it ends, however it ends.
//
// Taking it never fails loudly and never waits past its bound: without a usable folder or mutex,
// or when the wait runs out, the lock is simply not held and the renewal goes ahead unguarded.
class RenewalLock {
 public:
  struct Held;  // what each system holds; defined in that system's file

  RenewalLock();  // holds nothing
  explicit RenewalLock(std::unique_ptr<Held> held);
  ~RenewalLock();
  RenewalLock(RenewalLock&&) noexcept;
  RenewalLock& operator=(RenewalLock&&) noexcept;

  [[nodiscard]] bool held() const { return held_ != nullptr; }

 private:
  std::unique_ptr<Held> held_;
};

// Waits at most `wait` for the lock of the server address (trailing "/" already removed).
RenewalLock take_renewal_lock(const Environment& env, std::string_view server,
                              std::chrono::milliseconds wait);

// "velnor-renewal-" and 16 hexadecimal digits of a hash of the server address: the name of the
// lock file and of the mutex, which must not show the address to whoever lists them.
std::string renewal_lock_name(std::string_view server);

}  // namespace velnor
