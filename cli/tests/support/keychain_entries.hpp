#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velnor::test_support {

// velnor's keychain entry of one account (a server address), reached the way a person on the
// system of the velnor under test would reach it, never through velnor's own code: the Secret
// Service through secret-tool for the Linux program, the Credential Manager through
// credential_dump.exe in the same Wine prefix for velnor.exe.
class KeychainEntries {
 public:
  virtual ~KeychainEntries() = default;
  // Stores the text as the account's entry, in the shape velnor gives it; true when it worked.
  [[nodiscard]] virtual bool store(const std::string& account, const std::string& text) const = 0;
  // The text of the account's entry, or nothing when there is none.
  [[nodiscard]] virtual std::optional<std::string> lookup(const std::string& account) const = 0;
  // Removes the account's entry; true when it worked or there was none.
  virtual bool clear(const std::string& account) const = 0;
  // Success when the account has exactly one entry, of exactly the shape velnor writes, and its
  // secret is exactly the text; else what differs.
  [[nodiscard]] virtual ::testing::AssertionResult holds_exactly(const std::string& account,
                                                                 const std::string& text) const = 0;
};

// The keychain of the velnor under test; nothing where it cannot be reached from here (the Linux
// program outside a keychain session, or velnor.exe without VELNOR_CREDENTIAL_DUMP).
std::shared_ptr<const KeychainEntries> velnor_keychain();
// Why velnor_keychain() gives nothing, said as the reason of a skip.
std::string why_no_keychain();

// Removes the account's entry when it goes out of scope, so that no test leaves an entry behind for
// a later one whose service happens to get the same port.
class EntryRemovedAtEnd {
 public:
  EntryRemovedAtEnd(std::shared_ptr<const KeychainEntries> keychain, std::string account)
      : keychain_(std::move(keychain)), account_(std::move(account)) {}
  ~EntryRemovedAtEnd() {
    if (keychain_) (void)keychain_->clear(account_);
  }
  EntryRemovedAtEnd(const EntryRemovedAtEnd&) = delete;
  EntryRemovedAtEnd& operator=(const EntryRemovedAtEnd&) = delete;

 private:
  std::shared_ptr<const KeychainEntries> keychain_;
  std::string account_;
};

// The account's entry in the keychain of the velnor under test, removed at the end of the scope;
// nothing happens where that keychain cannot be reached.
inline EntryRemovedAtEnd remove_at_end(std::string account) {
  return {velnor_keychain(), std::move(account)};
}

}  // namespace velnor::test_support
