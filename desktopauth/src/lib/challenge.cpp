/*
 * Makes the random values for one sign-in and the text encoding they travel in. make_challenge
 * draws the bytes, turns them into URL-safe text with base64url, and derives the challenge from
 * the verifier through s256_challenge. A failure of the random source or of the hash ends in the
 * same error text, so no partly filled result gets out.
 */
#include "lib/challenge.hpp"

#include "lib/secure_bytes.hpp"

#include <array>

namespace desktopauth {

std::string base64url(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact length without padding: 32 bytes give 130 / 3 = 43 characters, 24 bytes give 98 / 3
  // = 32.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += alphabet[(group >> 6) & 63];
    out += alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left over fills two characters and two bytes fill three; the missing low bits are
  // zero.
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += alphabet[(group >> 6) & 63];
  }
  return out;
}

std::string s256_challenge(std::string_view verifier) {
  const auto digest = sha256(verifier);
  return digest ? base64url(*digest) : std::string();
}

std::expected<SignInChallenge, std::string> make_challenge() {
  std::array<std::uint8_t, 32> verifier_bytes{};
  std::array<std::uint8_t, 24> state_bytes{};
  const auto failed = std::unexpected("This computer could not make a secure sign in.");
  if (!fill_random(verifier_bytes) || !fill_random(state_bytes)) return failed;
  SignInChallenge made;
  made.verifier = base64url(verifier_bytes);
  // The hash covers the 43 encoded characters, not the 32 raw bytes, because the text is what a
  // PKCE server hashes to compare.
  made.challenge = s256_challenge(made.verifier);
  if (made.challenge.empty()) return failed;
  made.state = base64url(state_bytes);
  return made;
}

}  // namespace desktopauth
