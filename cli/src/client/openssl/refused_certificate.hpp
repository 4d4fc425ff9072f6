#pragma once

#include <openssl/x509_vfy.h>

#include <string>

namespace velnor {

// The first certificate a verification refused, noted for the debug lines: what failed, and the
// names on the certificate the server presented (and on the one where the check stopped, when that
// is another). Names are written as RFC 2253 text with anything outside printable ASCII escaped.
struct RefusedCertificate {
  bool noted = false;
  std::string reason;
  bool root_not_trusted = false;  // a root that is not among those trusted would have helped
  std::string subject;
  std::string issuer;
  int depth = 0;  // of the certificate where the check stopped; 0 is the server's own
  std::string stopped_at_subject;
  std::string stopped_at_issuer;
};

// Where a verification store keeps the RefusedCertificate its verifications note into (made once);
// negative when OpenSSL could not make the place.
int refused_certificate_slot();

// The store's verification callback: at each step of a verification, notes the first step that
// failed into the store's RefusedCertificate, and leaves the outcome as OpenSSL found it.
int note_refusal(int ok, X509_STORE_CTX* check);

}  // namespace velnor
