#include "main/version_command.hpp"

#include "client/transport_debug.hpp"
#include "system/product.hpp"

#include <string>

namespace velnor {

Outcome version_command(CommandContext& context) {
  // Which libcurl and TLS library are inside, as they report themselves: the portable programs
  // carry their own, the others take the system's.
  if (context.system.debug.enabled()) context.system.debug.line(libraries_for_debug());
  context.system.console.out("velnor " + std::string(product_version) + "\n");
  return 0;
}

}  // namespace velnor
