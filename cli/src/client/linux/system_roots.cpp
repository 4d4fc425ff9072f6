#include "client/openssl/system_roots.hpp"

namespace velnor {

// On Linux the system's roots are OpenSSL's default file and folder (which SSL_CERT_FILE and
// SSL_CERT_DIR may name), read by each verification.
void add_system_roots(OwnedRootSet& /*added*/, VerificationRoots& roots) {
  roots.system_roots = true;
}

}  // namespace velnor
