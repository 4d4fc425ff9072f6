#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace desktopauth {

// The values that bind one sign-in attempt to this run of the program: the PKCE code verifier
// and its S256 challenge, and the state the redirect must bring back.
struct SignInChallenge {
  std::string verifier;   // 43 characters
  std::string challenge;  // 43 characters: SHA-256 of the verifier
  std::string state;      // 32 characters
};

// Draws 32 random bytes for the verifier, then 24 for the state.
std::expected<SignInChallenge, std::string> make_challenge();

// The URL-safe Base64 alphabet without padding.
std::string base64url(std::span<const std::uint8_t> bytes);

// SHA-256 of the text, encoded like the other values; empty when it could not be computed.
std::string s256_challenge(std::string_view verifier);

}  // namespace desktopauth
