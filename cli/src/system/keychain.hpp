#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velnor {

enum class KeychainRemoval { removed, absent, failed };

// The operating system's credential store. Every entry belongs to the service "Velnor CLI"; the
// account is a server address. Implementations never block on a prompt: a store that is not
// there, locked or refusing reads as no entry and refuses writes.
class Keychain {
 public:
  virtual ~Keychain() = default;
  [[nodiscard]] virtual std::optional<std::string> read(std::string_view account) = 0;
  [[nodiscard]] virtual bool write(std::string_view account, std::string_view secret) = 0;
  virtual KeychainRemoval remove(std::string_view account) = 0;
};

}  // namespace velnor
