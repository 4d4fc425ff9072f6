/*
 * Gives Schannel as both the shown name and the prefix.
 */
#include "client/tls_library.hpp"

namespace velnor {

TlsLibraryName built_for_tls_library() {
  return {.shown = "Schannel", .prefix = "Schannel"};
}

}  // namespace velnor
