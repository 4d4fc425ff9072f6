#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

enum class KeychainRemoval { removed, absent, failed };

// Why the store cannot be reached at all, whatever entry is asked for. Only a store reached through
// a library and a bus of the desktop (the Secret Service) has these causes.
enum class KeychainUnreachable {
  no_client_library,  // the library that speaks to the store could not be loaded
  no_session_bus,     // no session bus is named, or the one named cannot be connected to
  no_service,         // the bus is there, but no service of the store answers on it
};

// The store could not be asked, or would not answer: no store at all, a locked or refused
// collection, an item it would not hand out. Kept apart from "there is no entry", which is an
// answer.
struct KeychainFailure {};

// The largest entry a read hands on. A sign-in velnor writes is a few hundred bytes; a larger entry
// was written by something else, and is a failed read rather than a text to parse.
inline constexpr std::size_t max_keychain_entry = 64 * 1024;

// The entry's secret, nothing when the store answered that there is no entry, or the failure.
using KeychainRead = std::expected<std::optional<std::string>, KeychainFailure>;

// The operating system's credential store. Every entry belongs to the service "Velnor CLI"; the
// account is a server address. Implementations never block on a prompt: a store that is not
// there, locked or refusing fails a read and refuses writes.
class Keychain {
 public:
  virtual ~Keychain() = default;
  [[nodiscard]] virtual KeychainRead read(std::string_view account) = 0;
  [[nodiscard]] virtual bool write(std::string_view account, std::string_view secret) = 0;
  // An entry the store cannot be reached to remove is a failed removal, never "absent".
  virtual KeychainRemoval remove(std::string_view account) = 0;
  // Whether the store can be reached, asked without touching an entry and without a prompt, so that
  // a sign-in can learn before the browser opens that nothing could keep it. A store that is part
  // of the system itself (Keychain Services, the Credential Manager) is always there.
  [[nodiscard]] virtual std::expected<void, KeychainUnreachable> reachable() { return {}; }
};

}  // namespace velnor
