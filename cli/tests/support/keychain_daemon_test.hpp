#pragma once

#include "support/run_velnor.hpp"
#include "support/secret_tool.hpp"
#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace velnor::test_support {

// Runs a bash script in a keychain session of its own (scripts/with-keychain.sh), for tests that
// stop or lock the keychain and would disturb the shared one. The script finds velnor in $VELNOR
// and can lock its keyring with "$LOCK_KEYCHAIN"; `environment` adds to those and PATH.
inline RunResult run_in_own_keychain_session(const std::string& script,
                                             std::map<std::string, std::string> environment,
                                             int time_limit_seconds) {
  environment.emplace("PATH", "/usr/bin:/bin");
  environment.emplace("VELNOR", velnor_binary());
  environment.emplace("LOCK_KEYCHAIN",
                      std::string(VELNOR_SOURCE_DIR) + "/cli/tests/support/lock-keychain.sh");
  return run_program({"/bin/bash", std::string(VELNOR_SOURCE_DIR) + "/scripts/with-keychain.sh",
                      "/bin/bash", "-c", script},
                     environment, time_limit_seconds);
}

// The real binary against the real keychain daemon that scripts/with-keychain.sh starts, with
// secret-tool to look at the entries as a person would. Skipped where there is no session bus.
class KeychainDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bus = session_bus();
    if (!bus)
      VELNOR_SKIP_UNLESS_CI("no session bus: run the tests inside scripts/with-keychain.sh");
    secret_tool_.emplace(*bus);
    velnor_.inherit_env("DBUS_SESSION_BUS_ADDRESS");
  }

  VelnorRunner velnor_;
  std::optional<SecretTool> secret_tool_;
};

}  // namespace velnor::test_support
