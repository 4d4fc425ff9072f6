#include "main/version_command.hpp"

#include "system/product.hpp"

#include <string>

namespace velnor {

Outcome version_command(CommandContext& context) {
  context.system.console.out("velnor " + std::string(product_version) + "\n");
  return 0;
}

}  // namespace velnor
