#pragma once

#include "interop/demo_service.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velnor::test_support {

// A sign-in made through the demo service's own OAuth endpoints, the way a browser and velnor
// make one: registration, the authorize form's Sign in button, and the code exchange with PKCE.
struct DemoSignIn {
  std::string client_id;
  std::string access_token;
  std::string refresh_token;
};

// Throws when a step is refused.
DemoSignIn sign_in_through(const DemoService& service);

// Asks the token endpoint to renew with the refresh token; gives the answer's HTTP status.
int refresh_status(const DemoService& service, const DemoSignIn& sign_in);

// Has the demo (started with --test-controls) treat every access token issued so far as run out;
// true when it answered that it did.
bool end_access_tokens(const DemoService& service);

// The stored text of a sign-in, exactly as the keychain holds it.
std::string saved_text(const DemoSignIn& sign_in, std::uint64_t expires_at,
                       const std::optional<std::string>& company = std::nullopt);

// The real keychain on the test's private session bus, through secret-tool, under the entry
// velnor uses: service "Velnor CLI", username = the server address.
bool keychain_session_available();
void keychain_store(const std::string& account, const std::string& secret);
std::string keychain_lookup(const std::string& account);

}  // namespace velnor::test_support
