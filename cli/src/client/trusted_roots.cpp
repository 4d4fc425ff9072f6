#include "client/trusted_roots.hpp"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace velnor {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct MethodDeleter {
  void operator()(X509_LOOKUP_METHOD* method) const { X509_LOOKUP_meth_free(method); }
};
using Cert = std::unique_ptr<X509, CertDeleter>;

std::optional<std::uint32_t> hash_of(const X509_NAME* name) {
  int ok = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  if (ok != 1) return std::nullopt;
  return static_cast<std::uint32_t>(hash);
}

Cert parse_root(const TrustedRoots& roots, const RootEntry& entry) {
  if (entry.offset > roots.certificates.size() ||
      entry.size > roots.certificates.size() - entry.offset) {
    return nullptr;
  }
  const auto* start =
      reinterpret_cast<const unsigned char*>(roots.certificates.data() + entry.offset);
  const unsigned char* next = start;
  Cert cert(d2i_X509(nullptr, &next, static_cast<long>(entry.size)));
  if (next != start + entry.size) return nullptr;
  return cert;
}

// The lookup OpenSSL calls when a chain needs an issuer that its store does not hold yet: every
// root of the set with that subject is parsed and added to the store, which keeps it for the rest
// of the connection. The other roots are never read.
int find_roots_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                          X509_OBJECT* found) {
  if (type != X509_LU_X509 || name == nullptr || found == nullptr) return 0;
  const auto* roots = static_cast<const TrustedRoots*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  const auto hash = hash_of(name);
  if (roots == nullptr || store == nullptr || !hash) return 0;

  const auto matching = std::ranges::equal_range(roots->index, *hash, {}, &RootEntry::subject_hash);
  bool added = false;
  for (const RootEntry& entry : matching) {
    const Cert cert = parse_root(*roots, entry);
    // Different names can share a hash: only a root with exactly this subject will do.
    if (!cert || X509_NAME_cmp(X509_get_subject_name(cert.get()), name) != 0) continue;
    if (X509_STORE_add_cert(store, cert.get()) == 1) added = true;
  }
  if (!added) return 0;

  // OpenSSL takes the object handed back as borrowed from the store and adds its own reference,
  // as its own folder lookup does: so it gets the store's certificate, and the reference that
  // X509_OBJECT_set1_X509 adds is given back at once.
  if (X509_STORE_lock(store) != 1) return 0;
  X509_OBJECT* stored =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* cert = stored != nullptr ? X509_OBJECT_get0_X509(stored) : nullptr;
  const bool handed = cert != nullptr && X509_OBJECT_set1_X509(found, cert) == 1;
  X509_STORE_unlock(store);
  if (!handed) return 0;
  X509_free(cert);
  return 1;
}

// The lookup owns its copy of the view, given back when the store is freed.
void free_lookup_data(X509_LOOKUP* lookup) {
  const std::unique_ptr<TrustedRoots> roots(
      static_cast<TrustedRoots*>(X509_LOOKUP_get_method_data(lookup)));
  X509_LOOKUP_set_method_data(lookup, nullptr);
}

// Made once and never changed; every context's store refers to it.
X509_LOOKUP_METHOD* root_lookup_method() {
  static const std::unique_ptr<X509_LOOKUP_METHOD, MethodDeleter> method = [] {
    std::unique_ptr<X509_LOOKUP_METHOD, MethodDeleter> made(
        X509_LOOKUP_meth_new("velnor trusted roots"));
    if (made && (X509_LOOKUP_meth_set_get_by_subject(made.get(), find_roots_by_subject) != 1 ||
                 X509_LOOKUP_meth_set_free(made.get(), free_lookup_data) != 1)) {
      made.reset();
    }
    return made;
  }();
  return method.get();
}

}  // namespace

RootBundle::RootBundle(std::string_view pem) {
  add(pem);
}

void RootBundle::add(std::string_view pem) {
  const std::unique_ptr<BIO, BioDeleter> bytes(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bytes) return;
  while (true) {
    const Cert cert(PEM_read_bio_X509(bytes.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    const auto hash = hash_of(X509_get_subject_name(cert.get()));
    unsigned char* der = nullptr;
    const int size = i2d_X509(cert.get(), &der);
    if (hash && size > 0) {
      index_.push_back({*hash, static_cast<std::uint32_t>(certificates_.size()),
                        static_cast<std::uint32_t>(size)});
      certificates_.append(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    }
    OPENSSL_free(der);
  }
  std::stable_sort(index_.begin(), index_.end(), [](const RootEntry& a, const RootEntry& b) {
    return a.subject_hash < b.subject_hash;
  });
}

bool trust_roots(void* ssl_context, TrustedRoots roots) {
  if (roots.index.empty()) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  X509_LOOKUP_METHOD* method = root_lookup_method();
  if (store == nullptr || method == nullptr) return false;
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method);
  if (lookup == nullptr) return false;
  auto copy = std::make_unique<TrustedRoots>(roots);
  // A context set up twice keeps one lookup; its earlier copy is replaced.
  free_lookup_data(lookup);
  if (X509_LOOKUP_set_method_data(lookup, copy.get()) != 1) return false;
  (void)copy.release();  // now the lookup's, given back by free_lookup_data
  return true;
}

}  // namespace velnor
