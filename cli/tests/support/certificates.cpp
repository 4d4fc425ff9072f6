/*
 * Makes throwaway P-256 keys and X.509 certificates for TLS tests, and loads the test CA from PEM
 * files. Both issuing functions draw a key and hand it to make_certificate, which fills in the
 * fields, adds the extensions and signs last; they differ in whose name and key sign. The results
 * share ownership of their OpenSSL objects, so an issuer's certificate can sit in the chains of
 * several identities. Failures to make or load a certificate throw, while certificate_pem gives an
 * empty string.
 */
#include "support/certificates.hpp"

#include <openssl/bio.h>
#include <openssl/ecdsa.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <stdexcept>

namespace velnor::test_support {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionFree {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

// The context lets OpenSSL derive values from the certificates: "hash" reads the subject's public
// key and "keyid" the issuer's key identifier, so those must be set beforehand.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  const std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  // X509_add_ext appends a copy, so the extension made here is still ours to free.
  if (!extension || X509_add_ext(cert, extension.get(), -1) != 1) {
    throw std::runtime_error("could not add a certificate extension: " + value);
  }
}

std::shared_ptr<EVP_PKEY> new_key() {
  std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), KeyFree{});
  if (!key) throw std::runtime_error("could not make a test key");
  return key;
}

// Whether both halves of the certificate's ECDSA signature take their whole 32 bytes. One signature
// in about 128 has a half that starts with a zero byte, which DER then writes shorter. Such a
// signature is valid, and OpenSSL takes it, but the certificate chain check of Wine (under which
// the Windows program's end-to-end tests run) refuses it as badly signed; the tests sign again
// rather than fail by chance.
bool signature_halves_are_whole(X509* cert) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* bytes = ASN1_STRING_get0_data(signature);
  // d2i_ECDSA_SIG moves the pointer it is given, which is why it gets the local one.
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &bytes, ASN1_STRING_length(signature));
  if (parsed == nullptr) throw std::runtime_error("could not read a test certificate's signature");
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  // r and s still belong to the parsed signature, so they must be measured before it is freed.
  ECDSA_SIG_get0(parsed, &r, &s);
  const bool whole = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
  ECDSA_SIG_free(parsed);
  return whole;
}

// A certificate for `key` signed by `signer_key`; a null issuer means it signs itself.
std::shared_ptr<X509> make_certificate(const std::shared_ptr<EVP_PKEY>& key, X509* issuer,
                                       EVP_PKEY* signer_key, const CertificateOptions& options) {
  std::shared_ptr<X509> cert(X509_new(), X509Free{});
  if (!cert) throw std::runtime_error("could not make a test certificate");
  // A random serial: a client may refuse two certificates of one issuer with the same serial.
  std::uint64_t serial = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) {
    throw std::runtime_error("could not draw a serial number");
  }
  // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  // The shift keeps the serial below 2^63, so it fits in eight bytes of DER without a leading zero
  // byte.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
  // An expired certificate was valid from two days ago until one day ago. A current one starts an
  // hour back, which tolerates a client clock that runs a little behind, and lasts one more day.
  if (options.expired) {
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -2 * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), -86400);
  } else {
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  }
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Velnor tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(options.common_name.c_str()),
                             -1, -1, 0);
  // When the certificate signs itself, the issuer name is read from its own subject, so the
  // subject must be filled in before this.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (options.certificate_authority) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer != nullptr) add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  if (!options.alt_name.empty()) {
    add_extension(cert.get(), signer, NID_subject_alt_name, options.alt_name);
  }
  // ECDSA draws a fresh nonce for each signature, so signing again gives other halves.
  do {
    // The signature covers all the fields above, so nothing may be changed after it. X509_sign
    // returns the signature's size, hence the test for zero or less.
    if (X509_sign(cert.get(), signer_key, EVP_sha256()) <= 0) {
      throw std::runtime_error("could not sign a test certificate");
    }
  } while (!signature_halves_are_whole(cert.get()));
  return cert;
}

// Compares names only and checks no signature. An intermediate therefore needs a subject different
// from its issuer's, or issue_certificate leaves it out of the chain.
bool is_self_signed(X509* cert) {
  return X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)) == 0;
}

std::unique_ptr<BIO, BioFree> open_file(const char* path) {
  std::unique_ptr<BIO, BioFree> file(BIO_new_file(path, "r"));
  if (!file) throw std::runtime_error(std::string("could not open ") + path);
  return file;
}

}  // namespace

std::string TlsIdentity::certificate_pem() const {
  const std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), certificate.get()) != 1) return {};
  char* bytes = nullptr;
  const long length = BIO_get_mem_data(out.get(), &bytes);
  // The bytes belong to the BIO and carry no terminating zero, so they are copied by length before
  // it is freed.
  return std::string(bytes, static_cast<std::size_t>(length));
}

TlsIdentity issue_certificate(const TlsIdentity& issuer, const CertificateOptions& options) {
  TlsIdentity made;
  made.key = new_key();
  made.certificate =
      make_certificate(made.key, issuer.certificate.get(), issuer.key.get(), options);
  made.chain = issuer.chain;
  // The nearest issuer goes first, the order in which TLS sends a chain. If a root issues A and A
  // issues B, a certificate from A carries {A}, one from B carries {B, A}, and one straight from
  // the root carries none.
  if (!is_self_signed(issuer.certificate.get()))
    made.chain.insert(made.chain.begin(), issuer.certificate);
  return made;
}

TlsIdentity self_signed_certificate(const CertificateOptions& options) {
  TlsIdentity made;
  made.key = new_key();
  made.certificate = make_certificate(made.key, nullptr, made.key.get(), options);
  return made;
}

const char* test_ca_pem_path() {
  return VELNOR_TEST_CA_PEM;
}

const TlsIdentity& test_ca() {
  // Read once, on the first call, and kept until the program ends. If loading throws, the static
  // stays uninitialised and the next call tries again.
  static const TlsIdentity loaded = [] {
    TlsIdentity ca;
    // The temporary file BIO lives until the end of the whole statement, so it is still open while
    // the PEM is read.
    ca.certificate.reset(
        PEM_read_bio_X509(open_file(VELNOR_TEST_CA_PEM).get(), nullptr, nullptr, nullptr),
        X509Free{});
    ca.key.reset(
        PEM_read_bio_PrivateKey(open_file(VELNOR_TEST_CA_KEY).get(), nullptr, nullptr, nullptr),
        KeyFree{});
    if (!ca.certificate || !ca.key) throw std::runtime_error("could not read the test CA");
    return ca;
  }();
  return loaded;
}

}  // namespace velnor::test_support
