#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velnor {

// An address as a message shows it: exactly as written, but without the password a person may
// have put into it ("https://name:password@host" shows as "https://name@host"). The user name
// stays, so that the person still recognises the address they gave.
std::string address_without_password(std::string_view address);

// Text that may quote the addresses (such as libcurl's own error detail), with every occurrence
// of each address shown without its password, and any other occurrence of a password, as written
// or decoded, replaced by "***".
std::string without_passwords(std::string text, std::initializer_list<std::string_view> addresses);

}  // namespace velnor
