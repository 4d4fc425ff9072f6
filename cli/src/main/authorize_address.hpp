#pragma once

#include "lib/challenge.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace velnor {

// Keeps ASCII letters, digits, "-", ".", "_" and "~"; every other byte becomes "%" and two
// upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// "http://127.0.0.1:<port>/callback", where the listener waits for the browser.
std::string redirect_address(std::uint16_t port);

// The page of the service where the person signs in and allows this computer. Client, redirect
// address and resource are percent-encoded; the challenge and state need no encoding.
std::string authorize_address(std::string_view server, std::string_view client_id,
                              std::string_view redirect, const desktopauth::SignInChallenge& made,
                              bool full);

}  // namespace velnor
