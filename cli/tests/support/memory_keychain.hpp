#pragma once

#include "system/keychain.hpp"

#include <map>
#include <string>
#include <vector>

namespace velnor::test_support {

// A keychain held in memory that can be told to refuse, and that counts what was asked of it.
class MemoryKeychain final : public Keychain {
 public:
  KeychainRead read(std::string_view account) override {
    ++reads;
    if (refuse || failing_read == reads) return std::unexpected(KeychainFailure{});
    const auto found = entries.find(std::string(account));
    if (found == entries.end()) return std::nullopt;
    return found->second;
  }
  bool write(std::string_view account, std::string_view secret) override {
    ++writes;
    if (refuse || refuse_writes) return false;
    entries[std::string(account)] = std::string(secret);
    return true;
  }
  KeychainRemoval remove(std::string_view account) override {
    const auto found = entries.find(std::string(account));
    if (found == entries.end()) return KeychainRemoval::absent;
    if (refuse) return KeychainRemoval::failed;
    entries.erase(found);
    return KeychainRemoval::removed;
  }

  std::map<std::string, std::string> entries;
  bool refuse = false;         // fails every read, keeps nothing, removes nothing
  bool refuse_writes = false;  // reads, but keeps nothing new
  int failing_read = 0;        // when set, the read with this number (from 1) fails
  int reads = 0;
  int writes = 0;
};

}  // namespace velnor::test_support
