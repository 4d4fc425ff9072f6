#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace velnor::test_support {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A certificate with its private key, and the intermediate certificates a server sends with it.
struct TlsIdentity {
  std::shared_ptr<X509> certificate;
  std::shared_ptr<EVP_PKEY> key;
  std::vector<std::shared_ptr<X509>> chain;

  [[nodiscard]] std::string certificate_pem() const;
};

// What a certificate made for a test says of itself.
struct CertificateOptions {
  std::string common_name = "127.0.0.1";
  std::string alt_name = "IP:127.0.0.1";  // empty: none
  bool certificate_authority = false;
  bool expired = false;
};

// A new key and a certificate signed by the issuer, which it chains to (the issuer's chain and,
// unless the issuer is a root, the issuer itself are sent along).
TlsIdentity issue_certificate(const TlsIdentity& issuer, const CertificateOptions& options);
// A new key and a certificate that signs itself.
TlsIdentity self_signed_certificate(const CertificateOptions& options);

// The test CA made by the build, which the test builds' compiled-in roots include.
const TlsIdentity& test_ca();
// The path of its PEM certificate.
const char* test_ca_pem_path();

}  // namespace velnor::test_support
