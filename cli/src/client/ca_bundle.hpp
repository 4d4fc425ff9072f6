#pragma once

#include <cstddef>

namespace velnor {

// The PEM bundle of trusted root certificates, compiled in at build time.
extern const char ca_bundle_bytes[];
extern const std::size_t ca_bundle_size;

}  // namespace velnor
