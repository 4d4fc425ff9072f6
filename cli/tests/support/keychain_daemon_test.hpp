#pragma once

#include "support/keychain_entries.hpp"
#include "support/run_velnor.hpp"
#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace velnor::test_support {

// Runs a bash script in a keychain session of its own (scripts/with-keychain.sh), for tests that
// stop or lock the keychain and would disturb the shared one. The script starts velnor as
// `$VELNOR_LAUNCHER "$VELNOR"`, as every other start goes through the launcher, and can lock its
// keyring with "$LOCK_KEYCHAIN"; `environment` adds to those and PATH.
inline RunResult run_in_own_keychain_session(const std::string& script,
                                             std::map<std::string, std::string> environment,
                                             int time_limit_seconds) {
  environment.emplace("PATH", "/usr/bin:/bin");
  environment.emplace("VELNOR", velnor_binary());
  environment.emplace("VELNOR_LAUNCHER", velnor_launcher_line());
  environment.emplace("LOCK_KEYCHAIN",
                      std::string(VELNOR_SOURCE_DIR) + "/cli/tests/support/lock-keychain.sh");
  return run_program({"/bin/bash", std::string(VELNOR_SOURCE_DIR) + "/scripts/with-keychain.sh",
                      "/bin/bash", "-c", script},
                     environment, time_limit_seconds);
}

// The real binary against the real keychain of its system, looked at as a person would: for the
// Linux program the keychain daemon that scripts/with-keychain.sh starts, through secret-tool; for
// velnor.exe under Wine the Credential Manager of its prefix. Skipped where it cannot be reached.
class KeychainDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keychain_ = velnor_keychain();
    if (!keychain_) VELNOR_SKIP_UNLESS_CI(why_no_keychain());
    velnor_.inherit_env("DBUS_SESSION_BUS_ADDRESS");
  }

  VelnorRunner velnor_;
  std::shared_ptr<const KeychainEntries> keychain_;
};

}  // namespace velnor::test_support
