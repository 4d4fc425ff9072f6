#pragma once

#include <cstddef>

namespace velnor {

// The PEM bundle of trusted root certificates, compiled in at build time by cmake/EmbedFile.cmake,
// for a TLS library that takes the bundle itself. Builds with OpenSSL carry the roots as an index
// instead (client/trusted_roots.hpp) and do not embed this.
extern const char ca_bundle_bytes[];
extern const std::size_t ca_bundle_size;

}  // namespace velnor
