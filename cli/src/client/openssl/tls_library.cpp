#include "client/tls_library.hpp"

#include <openssl/opensslv.h>

namespace velnor {

#define VELNOR_TEXT(x) #x
#define VELNOR_TEXT_OF(x) VELNOR_TEXT(x)
TlsLibraryName built_for_tls_library() {
  // "OpenSSL/3.0.19": the same major version, whose interfaces the program was built against.
  return {.shown = "OpenSSL " VELNOR_TEXT_OF(OPENSSL_VERSION_MAJOR),
          .prefix = "OpenSSL/" VELNOR_TEXT_OF(OPENSSL_VERSION_MAJOR) "."};
}
#undef VELNOR_TEXT_OF
#undef VELNOR_TEXT

}  // namespace velnor
