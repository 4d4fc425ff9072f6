/*
 * Computes SHA-256 digests and random bytes through Windows CNG, turning a failure status into an
 * empty optional or false. Hashing opens the provider, creates a hash object, then feeds and
 * finishes it; each handle goes to a unique_ptr once its call has succeeded, so that an early
 * return still releases it.
 */
#include "lib/secure_bytes.hpp"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <memory>

namespace desktopauth {
namespace {

struct AlgorithmCloser {
  void operator()(void* algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashDestroyer {
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

// NTSTATUS is signed: errors and warnings are negative, success and informational codes are not.
bool succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

std::optional<std::array<std::uint8_t, 32>> sha256(std::string_view text) {
  // mingw-w64's headers lack the ready-made BCRYPT_SHA256_ALG_HANDLE, so the provider is opened.
  BCRYPT_ALG_HANDLE opened = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  const std::unique_ptr<void, AlgorithmCloser> algorithm(opened);
  BCRYPT_HASH_HANDLE created = nullptr;
  if (!succeeded(BCryptCreateHash(algorithm.get(), &created, nullptr, 0, nullptr, 0, 0))) {
    return std::nullopt;
  }
  // Declared after the provider and so destroyed before it: the hash object must not outlive the
  // algorithm it was made from.
  const std::unique_ptr<void, HashDestroyer> hash(created);
  // BCryptHashData takes a non-const pointer but does not write through it.
  auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
  std::array<std::uint8_t, 32> digest{};
  if (!succeeded(BCryptHashData(hash.get(), input, static_cast<ULONG>(text.size()), 0)) ||
      !succeeded(
          BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    return std::nullopt;
  }
  return digest;
}

bool fill_random(std::span<std::uint8_t> bytes) {
  return succeeded(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace desktopauth
