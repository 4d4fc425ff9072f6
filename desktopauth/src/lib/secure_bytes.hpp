#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace desktopauth {

// What a sign-in needs of the system's cryptography: OpenSSL's on Linux and macOS, BCrypt on
// Windows (lib/openssl and lib/windows; the build takes one of them).

// SHA-256 of the text; nothing when the system could not compute it.
std::optional<std::array<std::uint8_t, 32>> sha256(std::string_view text);

// Fills the bytes from the system's secure random source; false when it could not.
bool fill_random(std::span<std::uint8_t> bytes);

}  // namespace desktopauth
