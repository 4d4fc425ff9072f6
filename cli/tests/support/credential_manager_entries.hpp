#pragma once

#include "support/keychain_entries.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velnor::test_support {

// The Windows Credential Manager of the Wine prefix that velnor.exe runs in, through
// credential_dump.exe (cli/tests/windows) started the way the tests start velnor.exe. velnor's
// entry of an account is the generic credential whose target name is the account, a full stop and
// "Velnor CLI".
class CredentialManagerEntries final : public KeychainEntries {
 public:
  // The words that start credential_dump.exe: the launcher, then the program.
  explicit CredentialManagerEntries(std::vector<std::string> command)
      : command_(std::move(command)) {}
  [[nodiscard]] bool store(const std::string& account, const std::string& text) const override;
  [[nodiscard]] std::optional<std::string> lookup(const std::string& account) const override;
  bool clear(const std::string& account) const override;
  // The fields of the one generic credential of the target name: the user name is the account,
  // the blob is the text as UTF-16 little-endian without a terminating zero, persisted as
  // CRED_PERSIST_ENTERPRISE (3), no attributes, an empty target alias, and some comment.
  [[nodiscard]] ::testing::AssertionResult holds_exactly(const std::string& account,
                                                         const std::string& text) const override;

 private:
  struct Dump;
  [[nodiscard]] Dump dump(const std::string& account) const;

  std::vector<std::string> command_;
};

// VELNOR_CREDENTIAL_DUMP's words, which start credential_dump.exe the way VELNOR_UNDER_TEST starts
// velnor.exe: the launcher, then the program. None when it is not set.
std::vector<std::string> credential_dump_command();

// The UTF-16 little-endian bytes of UTF-8 text, in lowercase hex, as credential_dump.exe shows a
// blob. Made here from the code points, not with velnor's own conversion.
std::string utf16le_hex(const std::string& utf8);

}  // namespace velnor::test_support
