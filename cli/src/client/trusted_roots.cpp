/*
 * Parses PEM text with OpenSSL and adds the certificates found in it to the certificate store of
 * an SSL_CTX, which the caller passes untyped. The memory BIO and the parsed entries are freed by
 * their deleters on every return path.
 */
#include "client/trusted_roots.hpp"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace velnor {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackDeleter {
  void operator()(STACK_OF(X509_INFO) * infos) const {
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
  }
};

}  // namespace

int add_trusted_roots(void* ssl_context, std::string_view pem) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  if (store == nullptr || pem.empty()) return 0;
  const std::unique_ptr<BIO, BioDeleter> bytes(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bytes) return 0;
  const std::unique_ptr<STACK_OF(X509_INFO), InfoStackDeleter> infos(
      PEM_X509_INFO_read_bio(bytes.get(), nullptr, nullptr, nullptr));
  if (!infos) return 0;
  int added = 0;
  // An entry can hold a key or a revocation list and no certificate. The store takes its own
  // reference, so freeing the entries leaves added certificates alive.
  for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
    if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
  }
  return added;
}

}  // namespace velnor
