#pragma once

#include <chrono>
#include <cstdint>

namespace velnor::test_support {

// This computer's clock in whole seconds since 1970, as the expiry times of stored sign-ins are.
inline std::uint64_t seconds_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace velnor::test_support
