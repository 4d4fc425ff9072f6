/*
 * Wraps the bytes of the compiled-in bundle without copying them.
 */
#include "client/ca_bundle.hpp"
#include "client/trusted_roots.hpp"

namespace velnor {

TrustedRoots compiled_in_trusted_roots() {
  return {std::string_view(ca_bundle_bytes, ca_bundle_size)};
}

}  // namespace velnor
