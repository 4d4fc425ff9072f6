#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace velnor::test_support {

// CI sets CI=true. There every part a test needs (the keychain session, the demo's packages,
// Chromium) is installed, so a test that cannot run means a part has gone missing.
inline bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace velnor::test_support

// Ends a test that cannot run here: skipped, with the reason, on a developer's machine; failed,
// with the same reason, under CI=true, where ctest would otherwise count the skip as a pass and a
// broken set-up could drop whole groups of tests without anyone seeing it.
#define VELNOR_SKIP_UNLESS_CI(reason)                                     \
  do {                                                                    \
    const std::string velnor_skip_reason_ = (reason);                     \
    if (::velnor::test_support::running_in_ci()) {                        \
      GTEST_FAIL() << "cannot run, and CI=true: " << velnor_skip_reason_; \
    } else {                                                              \
      GTEST_SKIP() << velnor_skip_reason_;                                \
    }                                                                     \
  } while (false)
