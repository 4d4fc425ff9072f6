/*
 * Reads the system's wall clock as whole seconds.
 */
#include "system/clock.hpp"

#include <chrono>

namespace velnor {

std::uint64_t SystemClock::now_seconds() const {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // A negative count cast to unsigned would become a huge time.
  return since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
}

}  // namespace velnor
