#pragma once

#include "client/ca_bundle.hpp"

#include <string_view>

namespace velnor {

// The PEM bundle of trusted root certificates compiled into the program.
inline std::string_view embedded_trusted_roots() {
  return {ca_bundle_bytes, ca_bundle_size};
}

// (OpenSSL builds only: Schannel on Windows takes the bundle as it is.)
// Adds every certificate of a PEM bundle to the trust store of an OpenSSL client context (an
// SSL_CTX, passed untyped as libcurl hands it over). Gives how many were added; 0 means the
// bundle held none, and no server can then be trusted.
int add_trusted_roots(void* ssl_context, std::string_view pem);

}  // namespace velnor
