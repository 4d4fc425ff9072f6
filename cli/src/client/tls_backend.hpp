#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velnor {

// The TLS library this program was built for: its name as a message shows it, and how libcurl's
// text for it begins. Each TLS library gives its own (client/openssl/ and client/windows/).
struct TlsLibraryName {
  std::string_view shown;
  std::string_view prefix;
};
TlsLibraryName built_for_tls_library();

// Whether libcurl's TLS library, as curl_version_info names it ("OpenSSL/3.0.19", "Schannel"), is
// the one this program was built to work with: the program hands libcurl's TLS context to its own
// OpenSSL code, and on Windows relies on Schannel's handling of the roots it is given. The message
// when it is not.
std::expected<void, std::string> check_tls_backend(std::string_view libcurl_tls);

// The same for the libcurl this program runs with.
std::expected<void, std::string> check_running_tls_backend();

}  // namespace velnor
