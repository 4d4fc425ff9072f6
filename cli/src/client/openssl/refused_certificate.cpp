#include "client/openssl/refused_certificate.hpp"

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <memory>

namespace velnor {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// A name as one line of printable ASCII, however the certificate wrote it, and not without end.
std::string name_text(const X509_NAME* name) {
  if (name == nullptr) return "(none)";
  const std::unique_ptr<BIO, BioDeleter> out(BIO_new(BIO_s_mem()));
  if (!out || X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253) < 0) return "(unreadable)";
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  constexpr std::size_t longest = 300;
  std::string text(data, static_cast<std::size_t>(size > 0 ? size : 0));
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  if (text.size() > longest) text = text.substr(0, longest) + "...";
  return text;
}

// Errors that a root added to the trusted ones would mend, as opposed to a certificate that is
// expired, for another name, or otherwise wrong in itself.
bool is_untrusted_root(int error) {
  return error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
         error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
         error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
         error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

}  // namespace

int refused_certificate_slot() {
  static const int slot = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

int note_refusal(int ok, X509_STORE_CTX* check) {
  if (ok != 0) return ok;
  auto* refused = static_cast<RefusedCertificate*>(
      X509_STORE_get_ex_data(X509_STORE_CTX_get0_store(check), refused_certificate_slot()));
  if (refused == nullptr || refused->noted) return ok;
  const int error = X509_STORE_CTX_get_error(check);
  refused->noted = true;
  refused->reason = X509_verify_cert_error_string(error);
  refused->root_not_trusted = is_untrusted_root(error);
  refused->depth = X509_STORE_CTX_get_error_depth(check);
  if (X509* presented = X509_STORE_CTX_get0_cert(check)) {
    refused->subject = name_text(X509_get_subject_name(presented));
    refused->issuer = name_text(X509_get_issuer_name(presented));
  }
  X509* stopped_at = X509_STORE_CTX_get_current_cert(check);
  if (stopped_at != nullptr && stopped_at != X509_STORE_CTX_get0_cert(check)) {
    refused->stopped_at_subject = name_text(X509_get_subject_name(stopped_at));
    refused->stopped_at_issuer = name_text(X509_get_issuer_name(stopped_at));
  }
  return ok;
}

}  // namespace velnor
