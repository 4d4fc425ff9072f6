#pragma once

#include <string_view>

namespace velnor {

// What the program calls itself: in the version line, the User-Agent, the keychain entry's
// service name and the client name it registers with. The build reads the version from here for
// the man page and the package; the User-Agent repeats it.
inline constexpr std::string_view product_version = "0.1.35";
inline constexpr std::string_view client_name = "Velnor CLI";
inline constexpr std::string_view user_agent = "velnor-cli/0.1.35";
static_assert(user_agent.ends_with(product_version));

}  // namespace velnor
