#pragma once

#include "client/transport.hpp"

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace velnor {

// An address as the debug lines show it: without a user name, password, query or fragment, so
// that nothing secret a person put into an address (or a redirect put into a query) is printed.
std::string address_for_debug(std::string_view address);

// Which way requests to this address go and why: through the proxy that a named variable set,
// directly because a NO_PROXY entry names the host or the host is this computer, or directly
// because no proxy is set.
std::string proxy_choice_for_debug(const ProxySettings& settings, std::string_view address);

// The libcurl and TLS library this program runs with, as libcurl itself reports them at run time
// (linked in, or the system's shared ones): "libraries: libcurl 8.14.1, TLS OpenSSL/3.5.7, zlib
// 1.3.1".
std::string libraries_for_debug();

// One line for an exchange that libcurl has finished: the address, then the status with the time
// taken and the address connected to, or libcurl's error code, its text and the detail it wrote
// into `error_detail` (its error buffer).
void report_exchange(const DebugLog& debug, CURL* handle, std::string_view url, CURLcode result,
                     const char* error_detail);

}  // namespace velnor
