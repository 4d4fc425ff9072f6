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
  // Removes every item under service "Velnor CLI" and the account; true when it worked.
  bool clear(const std::string& account) const;
  // How many items carry the two attributes, and how many attribute lines they show in all.
  [[nodiscard]] std::pair<int, int> items_and_attributes(const std::string& account) const;

 private:
  std::string bus_;
};

// Removes the account's entry when it goes out of scope, so that no test leaves an entry behind for
// a later one whose service happens to get the same port.
class EntryRemovedAtEnd {
 public:
  EntryRemovedAtEnd(std::optional<SecretTool> tool, std::string account)
      : tool_(std::move(tool)), account_(std::move(account)) {}
  ~EntryRemovedAtEnd() {
    if (tool_) (void)tool_->clear(account_);
  }
  EntryRemovedAtEnd(const EntryRemovedAtEnd&) = delete;
  EntryRemovedAtEnd& operator=(const EntryRemovedAtEnd&) = delete;

 private:
  std::optional<SecretTool> tool_;
  std::string account_;
};

// The entry of the account on the test process's own session bus, removed at the end of the scope;
// nothing happens where there is no bus.
inline EntryRemovedAtEnd remove_at_end(std::string account) {
  const auto bus = session_bus();
  return {bus ? std::optional<SecretTool>(SecretTool(*bus)) : std::nullopt, std::move(account)};
}

}  // namespace velnor::test_support
