/*
 * Hashes text and draws random bytes through OpenSSL, reporting failure by return value.
 */
#include "lib/secure_bytes.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace desktopauth {

std::optional<std::array<std::uint8_t, 32>> sha256(std::string_view text) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

bool fill_random(std::span<std::uint8_t> bytes) {
  // RAND_bytes can return -1 as well as 0 on failure, so only 1 counts.
  return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

}  // namespace desktopauth
