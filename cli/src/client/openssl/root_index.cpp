#include "client/openssl/root_index.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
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
struct StoreDeleter {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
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

Cert parse_root(const RootSetView& roots, const RootEntry& entry) {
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

// Adds to the store every root of the set with exactly this subject; false when there is none.
bool add_roots_named(X509_STORE* store, const RootSetView& roots, const X509_NAME* name,
                     std::uint32_t hash) {
  const auto matching = std::ranges::equal_range(roots.index, hash, {}, &RootEntry::subject_hash);
  bool added = false;
  for (const RootEntry& entry : matching) {
    const Cert cert = parse_root(roots, entry);
    // Different names can share a hash: only a root with exactly this subject will do.
    if (!cert || X509_NAME_cmp(X509_get_subject_name(cert.get()), name) != 0) continue;
    if (X509_STORE_add_cert(store, cert.get()) == 1) added = true;
  }
  return added;
}

// The objects of a store, safe to look through while this lives. From OpenSSL 3.3 on, a copy of
// the list holding its own references (the store's own list is deprecated in OpenSSL 4); before,
// the store's own list, under the store's lock.
class StoreObjects {
 public:
#if OPENSSL_VERSION_NUMBER >= 0x30300000L
  explicit StoreObjects(X509_STORE* store) : list_(X509_STORE_get1_objects(store)) {}
  ~StoreObjects() {
    sk_X509_OBJECT_pop_free(list_, X509_OBJECT_free);
  }
#else
  explicit StoreObjects(X509_STORE* store)
      : store_(X509_STORE_lock(store) == 1 ? store : nullptr),
        list_(store_ != nullptr ? X509_STORE_get0_objects(store_) : nullptr) {}
  ~StoreObjects() {
    if (store_ != nullptr) X509_STORE_unlock(store_);
  }
#endif
  StoreObjects(const StoreObjects&) = delete;
  StoreObjects& operator=(const StoreObjects&) = delete;
  [[nodiscard]] STACK_OF(X509_OBJECT) * list() const {
    return list_;
  }

 private:
#if OPENSSL_VERSION_NUMBER < 0x30300000L
  X509_STORE* store_;
#endif
  STACK_OF(X509_OBJECT) * list_;
};

// The lookup OpenSSL calls when a chain needs an issuer that its store does not hold yet: every
// root of the sets with that subject is parsed and added to the store, which keeps it for the rest
// of the connection. The other roots are never read.
int find_roots_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                          X509_OBJECT* found) {
  if (type != X509_LU_X509 || name == nullptr || found == nullptr) return 0;
  const auto* roots = static_cast<const VerificationRoots*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  const auto hash = hash_of(name);
  if (roots == nullptr || store == nullptr || !hash) return 0;

  // Both sets are looked at: the same subject may be in each (a root renewed with a new key).
  const bool from_compiled_in = add_roots_named(store, roots->compiled_in, name, *hash);
  const bool from_added = add_roots_named(store, roots->added, name, *hash);
  const bool added = from_compiled_in || from_added;
  if (!added) return 0;

  // OpenSSL takes the object handed back as borrowed from the store and adds its own reference,
  // as its own folder lookup does: so it gets the store's certificate, and the reference that
  // X509_OBJECT_set1_X509 adds is given back at once.
  const StoreObjects objects(store);
  X509_OBJECT* stored = objects.list() != nullptr
                            ? X509_OBJECT_retrieve_by_subject(objects.list(), X509_LU_X509, name)
                            : nullptr;
  X509* cert = stored != nullptr ? X509_OBJECT_get0_X509(stored) : nullptr;
  const bool handed = cert != nullptr && X509_OBJECT_set1_X509(found, cert) == 1;
  if (!handed) return 0;
  X509_free(cert);
  return 1;
}

// The lookup owns its copy of the views, given back when the store is freed.
void free_lookup_data(X509_LOOKUP* lookup) {
  const std::unique_ptr<VerificationRoots> roots(
      static_cast<VerificationRoots*>(X509_LOOKUP_get_method_data(lookup)));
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

OwnedRootSet::OwnedRootSet(std::string_view pem) {
  add(pem);
}

void OwnedRootSet::add(std::string_view pem) {
  const std::unique_ptr<BIO, BioDeleter> bytes(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bytes) return;
  while (true) {
    const Cert cert(PEM_read_bio_X509(bytes.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    append(cert.get());
  }
  sort_index();
}

std::optional<std::size_t> OwnedRootSet::add_blocks(std::span<const std::string_view> blocks) {
  std::optional<std::size_t> failed;
  for (std::size_t i = 0; i < blocks.size() && !failed; ++i) {
    const std::unique_ptr<BIO, BioDeleter> bytes(
        BIO_new_mem_buf(blocks[i].data(), static_cast<int>(blocks[i].size())));
    const Cert cert(bytes ? PEM_read_bio_X509(bytes.get(), nullptr, nullptr, nullptr) : nullptr);
    if (cert) {
      append(cert.get());
    } else {
      failed = i;
    }
  }
  // What a failed read left on the error queue is not a later connection's.
  ERR_clear_error();
  sort_index();
  return failed;
}

void OwnedRootSet::add_der(std::span<const std::string> certificates) {
  for (const std::string& der : certificates) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* next = start;
    const Cert cert(d2i_X509(nullptr, &next, static_cast<long>(der.size())));
    if (cert) append(cert.get());
  }
  sort_index();
}

void OwnedRootSet::append(X509* cert) {
  const auto hash = hash_of(X509_get_subject_name(cert));
  unsigned char* der = nullptr;
  const int size = i2d_X509(cert, &der);
  if (hash && size > 0) {
    index_.push_back({*hash, static_cast<std::uint32_t>(certificates_.size()),
                      static_cast<std::uint32_t>(size)});
    certificates_.append(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
  }
  OPENSSL_free(der);
}

void OwnedRootSet::sort_index() {
  std::stable_sort(index_.begin(), index_.end(), [](const RootEntry& a, const RootEntry& b) {
    return a.subject_hash < b.subject_hash;
  });
}

bool trust_roots(void* ssl_context, const VerificationRoots& roots, RefusedCertificate* refused) {
  if (roots.compiled_in.index.empty() && roots.added.index.empty() && !roots.system_roots) {
    return false;
  }
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  X509_LOOKUP_METHOD* method = root_lookup_method();
  const int refusal_slot = refused_certificate_slot();
  if (context == nullptr || method == nullptr || refusal_slot < 0) return false;
  // velnor's verdict is final: a certificate its store refuses ends the handshake, whatever the
  // libcurl in use set before (one that sets SSL_VERIFY_NONE and asks the platform's own store
  // after the handshake would otherwise trust what velnor does not), and without a callback of
  // anyone else's that could turn a refusal into an acceptance.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // TLS 1.2 is velnor's own floor, whatever an OpenSSL configuration file lowered it to.
  const long floor = SSL_CTX_get_min_proto_version(context);
  if ((floor == 0 || floor < TLS1_2_VERSION) &&
      SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) {
    return false;
  }

  std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
  if (!store) return false;
  // The checks libcurl sets on the store it fills itself: trusted certificates first, and a
  // trusted certificate that is not a root (a company's issuing CA, added by a person) may end a
  // chain.
  if (X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN) !=
      1) {
    return false;
  }
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), method);
  if (lookup == nullptr) return false;
  auto copy = std::make_unique<VerificationRoots>(roots);
  if (X509_LOOKUP_set_method_data(lookup, copy.get()) != 1) return false;
  (void)copy.release();  // now the lookup's, given back by free_lookup_data
  if (roots.system_roots) {
    // Only the places checked when the trust was settled, never those OpenSSL would find in the
    // environment by itself. A file or folder that is not there is passed over, as every OpenSSL
    // program does; what it left on the error queue is not this connection's.
    if (!roots.system_file.empty())
      (void)X509_STORE_load_file(store.get(), roots.system_file.c_str());
    for (const std::string& folder : roots.system_folders)
      (void)X509_STORE_load_path(store.get(), folder.c_str());
    ERR_clear_error();
  }
  if (refused != nullptr) {
    if (X509_STORE_set_ex_data(store.get(), refusal_slot, refused) != 1) return false;
    X509_STORE_set_verify_cb(store.get(), note_refusal);
  }
  // The context takes the store over.
  if (SSL_CTX_set0_verify_cert_store(context, store.get()) != 1) return false;
  (void)store.release();
  return true;
}

}  // namespace velnor
