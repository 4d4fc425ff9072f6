#include "system/secret_service_keychain.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace velnor {
namespace {

// These talk to the real keychain daemon that scripts/with-keychain.sh starts on a private bus.
class RealKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
      GTEST_SKIP() << "no session bus: run the tests inside scripts/with-keychain.sh";
    }
    bus_ = bus;
  }

  // An account of this test's own, so that tests running side by side never share an entry.
  [[nodiscard]] std::string account(std::string_view name) const {
    return "https://keychain-test-" + std::to_string(getpid()) + "-" + std::string(name);
  }

  testing::RunResult secret_tool(std::vector<std::string> words, std::string input = {}) const {
    std::vector<std::string> argv = {
        "/bin/sh", "-c",
        input.empty() ? "exec secret-tool \"$@\"" : "printf '%s' \"$0\" | secret-tool \"$@\""};
    argv.push_back(input.empty() ? "secret-tool" : input);
    for (auto& word : words)
      argv.push_back(std::move(word));
    return testing::run_program(
        argv, {{"PATH", "/usr/bin:/bin"}, {"DBUS_SESSION_BUS_ADDRESS", bus_}}, 30);
  }
  // What secret-tool finds under the two attributes: the secret, or nothing.
  std::optional<std::string> lookup(const std::string& account) const {
    const auto found = secret_tool({"lookup", "service", "Velnor CLI", "username", account});
    if (found.status != 0) return std::nullopt;
    return found.out;
  }
  // How many items carry the two attributes, and the attribute lines secret-tool shows for them.
  std::pair<int, int> items_and_attributes(const std::string& account) const {
    const auto found =
        secret_tool({"search", "--all", "service", "Velnor CLI", "username", account});
    std::istringstream lines(found.out + found.err);
    int items = 0;
    int attributes = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("[/")) ++items;
      if (line.starts_with("attribute.")) ++attributes;
    }
    return {items, attributes};
  }

  MapEnvironment env() const {
    MapEnvironment with_bus;
    with_bus.set("DBUS_SESSION_BUS_ADDRESS", bus_);
    return with_bus;
  }

  std::string bus_;
};

TEST_F(RealKeychain, StoresReadsReplacesAndDeletesOneItem) {
  const auto env_with_bus = env();
  SecretServiceKeychain keychain(env_with_bus);
  const std::string server = account("cycle");
  const std::string first =
      R"({"client_id":"c","access_token":"a1","refresh_token":"r","expires_at":1})";
  const std::string second = "{\"company\":\"Åland \\\"Ø\\\"\",\"expires_at\":2}";

  EXPECT_EQ(keychain.read(server), std::nullopt);
  ASSERT_TRUE(keychain.write(server, first));
  EXPECT_EQ(lookup(server), first);
  EXPECT_EQ(keychain.read(server), first);
  EXPECT_EQ(items_and_attributes(server), std::make_pair(1, 2));

  ASSERT_TRUE(keychain.write(server, second));
  EXPECT_EQ(lookup(server), second);
  EXPECT_EQ(keychain.read(server), second);
  EXPECT_EQ(items_and_attributes(server).first, 1);

  // Another address is another entry.
  EXPECT_EQ(keychain.read(server + "/"), std::nullopt);
  EXPECT_EQ(keychain.read(account("cycl")), std::nullopt);

  EXPECT_EQ(keychain.remove(server), KeychainRemoval::removed);
  EXPECT_EQ(lookup(server), std::nullopt);
  EXPECT_EQ(keychain.read(server), std::nullopt);
  EXPECT_EQ(keychain.remove(server), KeychainRemoval::absent);
}

TEST_F(RealKeychain, WorksOnItemsThatSecretToolMade) {
  const std::string server = account("by-secret-tool");
  ASSERT_EQ(
      secret_tool({"store", "--label=made by hand", "service", "Velnor CLI", "username", server},
                  "hand-made")
          .status,
      0);
  const auto env_with_bus = env();
  SecretServiceKeychain keychain(env_with_bus);
  EXPECT_EQ(keychain.read(server), "hand-made");
  ASSERT_TRUE(keychain.write(server, "replaced"));
  EXPECT_EQ(lookup(server), "replaced");
  EXPECT_EQ(items_and_attributes(server).first, 1);
  EXPECT_EQ(keychain.remove(server), KeychainRemoval::removed);
  EXPECT_EQ(items_and_attributes(server).first, 0);
}

TEST(SecretServiceKeychainWithoutABus, ReadsNothingAndKeepsNothing) {
  const MapEnvironment no_bus;
  SecretServiceKeychain keychain(no_bus);
  EXPECT_EQ(keychain.read("https://a"), std::nullopt);
  EXPECT_FALSE(keychain.write("https://a", "{}"));
  EXPECT_EQ(keychain.remove("https://a"), KeychainRemoval::absent);
}

}  // namespace
}  // namespace velnor
