#pragma once

#include "system/keychain.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// The sign-in of one server address, as the keychain keeps it between runs.
struct Saved {
  std::string client_id;
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_at = 0;  // seconds since 1970-01-01 00:00:00 UTC
  std::optional<std::string> company;

  bool operator==(const Saved&) const = default;
};

// The exact stored text: one line of compact JSON, members in the order above, company left out
// when there is none.
std::string saved_json(const Saved& saved);

// Reads a stored text leniently (any member order, white space, unknown members, company null);
// gives nothing for a text that breaks the rules, a repeated member included.
std::optional<Saved> parse_saved(std::string_view text);

// The keychain entry of a server address (trailing "/" already removed by the caller's transport).
// Nothing when there is no readable sign-in, whatever the reason.
std::optional<Saved> read_sign_in_or_none(Keychain& keychain, std::string_view server);

// The same entry for a caller that must tell "there is no sign-in" (nothing) from "the keychain
// could not be read" (the failure). A stored text that does not read as a sign-in counts as a
// failed read: something is there, and it is not known whose.
std::expected<std::optional<Saved>, KeychainFailure> look_up_sign_in(Keychain& keychain,
                                                                     std::string_view server);
bool write_saved(Keychain& keychain, std::string_view server, const Saved& saved);
KeychainRemoval delete_saved(Keychain& keychain, std::string_view server);

}  // namespace velnor
