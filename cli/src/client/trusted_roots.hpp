#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

#if defined(_WIN32)
// On Windows, Schannel takes the roots as the PEM bundle itself (and trusts only those when it is
// given them), so the set is just the bundle's bytes.
struct TrustedRoots {
  std::string_view pem;
};

// The roots compiled into the program (client/windows/embedded_roots.cpp).
TrustedRoots compiled_in_trusted_roots();
#else
// One trusted root certificate: where its DER bytes lie among a set's certificates, filed under
// the hash OpenSSL gives its subject name (the one a certificate folder is named by).
struct RootEntry {
  std::uint32_t subject_hash;
  std::uint32_t offset;
  std::uint32_t size;
};

// A set of trusted roots as a view: the DER certificates one after another, and their index sorted
// by subject hash. A TLS connection looks up only the roots its chain names and parses just those,
// instead of every root of the set, which would cost an HTTPS command a good part of its time.
struct TrustedRoots {
  std::string_view certificates;
  std::span<const RootEntry> index;
};

// The roots compiled into the program: a source generated at build time from the PEM bundle.
TrustedRoots compiled_in_trusted_roots();

// A set of roots read from a PEM bundle, owning its bytes. Text that is not a certificate is
// skipped, so a bundle may yield none.
class RootBundle {
 public:
  explicit RootBundle(std::string_view pem);
  RootBundle(const RootBundle&) = delete;
  RootBundle& operator=(const RootBundle&) = delete;
  RootBundle(RootBundle&&) = default;
  RootBundle& operator=(RootBundle&&) = default;

  // Valid while the bundle lives and is not changed.
  [[nodiscard]] TrustedRoots roots() const { return {certificates_, index_}; }
  // Adds the roots of another PEM bundle.
  void add(std::string_view pem);

 private:
  std::string certificates_;
  std::vector<RootEntry> index_;
};

// Makes the roots the trust store of an OpenSSL client context (an SSL_CTX, passed untyped as
// libcurl hands it over): a verification that needs an issuer by name finds it among them. The
// context keeps its own copy of the view, so the bytes must outlive the context. False when the set
// holds no root: then no server could be trusted.
bool trust_roots(void* ssl_context, TrustedRoots roots);
#endif

}  // namespace velnor
