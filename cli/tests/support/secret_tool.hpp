#pragma once

#include "support/keychain_entries.hpp"

#include <optional>
#include <string>
#include <utility>

namespace velnor::test_support {

// The session bus of the test process, or nothing when there is none (outside
// scripts/with-keychain.sh).
std::optional<std::string> session_bus();

// The Secret Service on the given bus through secret-tool, as a person would use it to look at
// velnor's entries: items under the attributes service "Velnor CLI" and username the account.
class SecretTool final : public KeychainEntries {
 public:
  explicit SecretTool(std::string bus) : bus_(std::move(bus)) {}
  [[nodiscard]] bool store(const std::string& account, const std::string& text) const override;
  [[nodiscard]] std::optional<std::string> lookup(const std::string& account) const override;
  // Removes every item under the two attributes.
  bool clear(const std::string& account) const override;
  // One item in all under the two attributes, with exactly those two attributes (no schema
  // attribute, which would hide it from other programs' look-ups) and the text as its secret.
  [[nodiscard]] ::testing::AssertionResult holds_exactly(const std::string& account,
                                                         const std::string& text) const override;
  // How many items carry the two attributes, and how many attribute lines they show in all.
  [[nodiscard]] std::pair<int, int> items_and_attributes(const std::string& account) const;

 private:
  std::string bus_;
};

}  // namespace velnor::test_support
