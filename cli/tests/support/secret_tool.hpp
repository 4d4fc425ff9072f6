#pragma once

#include <optional>
#include <string>
#include <utility>

namespace velnor::test_support {

// The session bus of the test process, or nothing when there is none (outside
// scripts/with-keychain.sh).
std::optional<std::string> session_bus();

// secret-tool on the given bus, as a person would use it to look at velnor's entries.
class SecretTool {
 public:
  explicit SecretTool(std::string bus) : bus_(std::move(bus)) {}
  // Stores the text under service "Velnor CLI" and the account; true when it worked.
  [[nodiscard]] bool store(const std::string& account, const std::string& text) const;
  // The secret stored under the two attributes, or nothing.
  [[nodiscard]] std::optional<std::string> lookup(const std::string& account) const;
  // How many items carry the two attributes, and how many attribute lines they show in all.
  [[nodiscard]] std::pair<int, int> items_and_attributes(const std::string& account) const;

 private:
  std::string bus_;
};

}  // namespace velnor::test_support
