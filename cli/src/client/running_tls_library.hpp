#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velnor {

// Whether libcurl's TLS library, as curl_version_info names it ("OpenSSL/3.0.19", "Schannel"), is
// the one this program was built to work with (built_for_tls_library): the program hands libcurl's
// TLS context to its own OpenSSL code, and on Windows relies on Schannel's handling of the roots it
// is given. The message when it is not.
std::expected<void, std::string> check_tls_library(std::string_view libcurl_tls);

// The same for the libcurl this program runs with.
std::expected<void, std::string> check_running_tls_library();

}  // namespace velnor
