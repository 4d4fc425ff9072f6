#include "system/linux/secret_service_keychain.hpp"
#include "support/secret_tool.hpp"
#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace velnor {
namespace {

// These talk to the real keychain daemon that scripts/with-keychain.sh starts on a private bus.
class RealKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bus = test_support::session_bus();
    if (!bus)
      VELNOR_SKIP_UNLESS_CI("no session bus: run the tests inside scripts/with-keychain.sh");
    env_.set("DBUS_SESSION_BUS_ADDRESS", *bus);
    secret_tool_.emplace(*bus);
  }

  // Whatever a test stored goes with it.
  void TearDown() override {
    if (!secret_tool_) return;
    for (const auto& used : accounts_)
      (void)secret_tool_->clear(used);
  }

  // An account of this test's own, so that tests running side by side never share an entry.
  [[nodiscard]] std::string account(std::string_view name) {
    accounts_.push_back("https://keychain-test-" + std::to_string(getpid()) + "-" +
                        std::string(name));
    return accounts_.back();
  }

  std::vector<std::string> accounts_;

  MapEnvironment env_;
  std::optional<test_support::SecretTool> secret_tool_;
};

TEST_F(RealKeychain, StoresReadsReplacesAndDeletesOneItem) {
  SecretServiceKeychain keychain(env_);
  EXPECT_TRUE(keychain.reachable().has_value());
  const std::string server = account("cycle");
  const std::string first =
      R"({"client_id":"c","access_token":"a1","refresh_token":"r","expires_at":1})";
  const std::string second = "{\"company\":\"Åland \\\"Ø\\\"\",\"expires_at\":2}";

  EXPECT_EQ(keychain.read(server), std::nullopt);
  ASSERT_TRUE(keychain.write(server, first));
  EXPECT_EQ(secret_tool_->lookup(server), first);
  EXPECT_EQ(keychain.read(server), first);
  EXPECT_EQ(secret_tool_->items_and_attributes(server), std::make_pair(1, 2));

  ASSERT_TRUE(keychain.write(server, second));
  EXPECT_EQ(secret_tool_->lookup(server), second);
  EXPECT_EQ(keychain.read(server), second);
  EXPECT_EQ(secret_tool_->items_and_attributes(server).first, 1);

  // Another address is another entry.
  EXPECT_EQ(keychain.read(server + "/"), std::nullopt);
  EXPECT_EQ(keychain.read(account("cycl")), std::nullopt);

  EXPECT_EQ(keychain.remove(server), KeychainRemoval::removed);
  EXPECT_EQ(secret_tool_->lookup(server), std::nullopt);
  EXPECT_EQ(keychain.read(server), std::nullopt);
  EXPECT_EQ(keychain.remove(server), KeychainRemoval::absent);
}

TEST_F(RealKeychain, WorksOnItemsThatSecretToolMade) {
  const std::string server = account("by-secret-tool");
  ASSERT_TRUE(secret_tool_->store(server, "hand-made"));
  SecretServiceKeychain keychain(env_);
  EXPECT_EQ(keychain.read(server), "hand-made");
  ASSERT_TRUE(keychain.write(server, "replaced"));
  EXPECT_EQ(secret_tool_->lookup(server), "replaced");
  EXPECT_EQ(secret_tool_->items_and_attributes(server).first, 1);
  EXPECT_EQ(keychain.remove(server), KeychainRemoval::removed);
  EXPECT_EQ(secret_tool_->items_and_attributes(server).first, 0);
}

TEST(SecretServiceKeychainWithoutABus, FailsEveryCallAndSaysWhy) {
  const MapEnvironment no_bus;
  SecretServiceKeychain keychain(no_bus);
  // A failure, not "no entry": the store was never asked, and may hold the entry all the same.
  EXPECT_FALSE(keychain.read("https://a").has_value());
  EXPECT_FALSE(keychain.write("https://a", "{}"));
  EXPECT_EQ(keychain.remove("https://a"), KeychainRemoval::failed);
  const auto reached = keychain.reachable();
  ASSERT_FALSE(reached.has_value());
  EXPECT_EQ(reached.error(), KeychainUnreachable::no_session_bus);
}

// An entry that something else wrote into velnor's place is read only up to the size a sign-in
// can have: one byte more is a failed read, not a text handed on to be parsed.
TEST_F(RealKeychain, AnEntryLargerThanASignInIsAFailedRead) {
  SecretServiceKeychain keychain(env_);
  const std::string server = account("large");
  const std::string at_limit(max_keychain_entry, 'x');
  ASSERT_TRUE(keychain.write(server, at_limit));
  EXPECT_EQ(keychain.read(server), at_limit);
  ASSERT_TRUE(keychain.write(server, at_limit + "x"));
  EXPECT_FALSE(keychain.read(server).has_value());
}

}  // namespace
}  // namespace velnor
