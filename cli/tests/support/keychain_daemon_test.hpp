#pragma once

#include "support/run_velnor.hpp"
#include "support/secret_tool.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velnor::testing {

// The real binary against the real keychain daemon that scripts/with-keychain.sh starts, with
// secret-tool to look at the entries as a person would. Skipped where there is no session bus.
class KeychainDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bus = session_bus();
    if (!bus) GTEST_SKIP() << "no session bus: run the tests inside scripts/with-keychain.sh";
    secret_tool_.emplace(*bus);
    velnor_.inherit_env("DBUS_SESSION_BUS_ADDRESS");
  }

  VelnorRunner velnor_;
  std::optional<SecretTool> secret_tool_;
};

}  // namespace velnor::testing
