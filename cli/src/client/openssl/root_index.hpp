#pragma once

#include "client/openssl/refused_certificate.hpp"
#include "client/root_set.hpp"
#include "json/lifetimebound.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct x509_st;  // OpenSSL's X509

namespace velnor {

// A set of roots read from a PEM bundle, owning its bytes. Text that is not a certificate is
// skipped, so a bundle may yield none.
class OwnedRootSet {
 public:
  OwnedRootSet() = default;
  explicit OwnedRootSet(std::string_view pem);
  OwnedRootSet(const OwnedRootSet&) = delete;
  OwnedRootSet& operator=(const OwnedRootSet&) = delete;
  OwnedRootSet(OwnedRootSet&&) = default;
  OwnedRootSet& operator=(OwnedRootSet&&) = default;

  // Valid while the bundle lives and is not changed.
  [[nodiscard]] RootSetView roots() const VELNOR_LIFETIMEBOUND { return {certificates_, index_}; }
  // Adds the roots of another PEM bundle.
  void add(std::string_view pem);
  // Adds the certificate of each PEM block in turn, and stops at the first block that is not one
  // certificate: its place among the blocks, or nothing when every block was one.
  std::optional<std::size_t> add_blocks(std::span<const std::string_view> blocks);
  // Adds DER certificates; what does not parse as one is skipped.
  void add_der(std::span<const std::string> certificates);

 private:
  void append(::x509_st* cert);
  void sort_index();

  std::string certificates_;
  std::vector<RootEntry> index_;
};

// What a TLS connection trusts: the compiled-in roots, the roots a person added from a PEM file
// (VELNOR_EXTRA_CA_CERTS), and, when asked (VELNOR_USE_SYSTEM_CA=1), the system's: OpenSSL's
// default file and folder, which SSL_CERT_FILE and SSL_CERT_DIR may name.
struct VerificationRoots {
  RootSetView compiled_in{};
  RootSetView added{};
  bool system_roots = false;
  // Where the system's roots are read from, each checked before: a file, and folders of files
  // named by subject. Empty: none.
  std::string system_file;
  std::vector<std::string> system_folders;
};

// Makes the roots the only ones an OpenSSL client context (an SSL_CTX, passed untyped as libcurl
// hands it over) verifies a server with: it is given a verification store of its own, made fresh
// here, so that whatever is or will be in the context's certificate store counts for nothing (a
// libcurl built to fall back to OpenSSL's default locations fills that store after this runs).
// The context keeps its own copy of the views, so their bytes must outlive the context; so must
// `refused`, where the first refused certificate is noted when it is given. It also makes the
// context refuse, in the handshake itself, a server its store does not verify, and any TLS older
// than 1.2. False when there is no root at all: then no server could be trusted.
bool trust_roots(void* ssl_context, const VerificationRoots& roots,
                 RefusedCertificate* refused = nullptr);

// The compiled-in roots alone.
inline bool trust_roots(void* ssl_context, RootSetView roots) {
  VerificationRoots only;
  only.compiled_in = roots;
  return trust_roots(ssl_context, only);
}
}  // namespace velnor
