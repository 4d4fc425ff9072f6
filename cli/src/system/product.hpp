#pragma once

#include <string_view>

namespace velnor {

// What the program calls itself: in the version line, the User-Agent, the keychain entry's
// service name and the client name it registers with.
inline constexpr std::string_view product_version = "0.1.35";
inline constexpr std::string_view client_name = "Velnor CLI";
inline constexpr std::string_view user_agent = "velnor-cli/0.1.35";

}  // namespace velnor
