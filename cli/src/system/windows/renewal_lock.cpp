// The renewal lock on Windows: a named mutex (the POSIX systems' is in ../posix/renewal_lock.cpp).
#include "system/renewal_lock.hpp"

#include "system/windows/owned_handle.hpp"

#include <windows.h>

#include <memory>

namespace velnor {

struct RenewalLock::Held {
  OwnedHandle mutex;
  explicit Held(OwnedHandle owned) : mutex(std::move(owned)) {}
  ~Held() { ReleaseMutex(mutex.get()); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

RenewalLock::RenewalLock() = default;
RenewalLock::RenewalLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
RenewalLock::~RenewalLock() = default;
RenewalLock::RenewalLock(RenewalLock&&) noexcept = default;
RenewalLock& RenewalLock::operator=(RenewalLock&&) noexcept = default;

RenewalLock take_renewal_lock(const Environment&, std::string_view server,
                              std::chrono::milliseconds wait) {
  // The name is plain ASCII, so widening it is a copy. "Local\" keeps it to this logon session.
  const std::string name = "Local\\" + renewal_lock_name(server);
  const std::wstring wide_name(name.begin(), name.end());
  OwnedHandle mutex(CreateMutexW(nullptr, FALSE, wide_name.c_str()));
  if (!mutex.is_open()) return {};
  const DWORD outcome = WaitForSingleObject(mutex.get(), static_cast<DWORD>(wait.count()));
  // WAIT_ABANDONED: the previous holder ended without letting go, and the mutex is now ours like
  // any other. Whatever it left half done, the keychain is read again before anything is sent.
  if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) {
    return RenewalLock(std::make_unique<RenewalLock::Held>(std::move(mutex)));
  }
  return {};
}

}  // namespace velnor
