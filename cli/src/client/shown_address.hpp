#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velnor {

// An address as a message shows it: exactly as written, but without the password a person may
// have put into it ("https://name:password@host" shows as "https://name@host"). The user name
// stays, so that the person still recognises the address they gave.
std::string address_without_password(std::string_view address);

// An address without its user information: "https://name:password@host/path" becomes
// "https://host/path". For what leaves this program as the service's name rather than as a place
// to connect to: the address handed to the browser, and the resource a sign-in is for.
std::string address_without_user_info(std::string_view address);

// Text that may quote the addresses (such as libcurl's own error detail), with every occurrence
// of each address shown without its password, and any other occurrence of a password, as written
// or decoded, replaced by "***".
std::string without_passwords(std::string text, std::initializer_list<std::string_view> addresses);

}  // namespace velnor
