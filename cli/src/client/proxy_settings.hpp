#pragma once

#include "system/environment.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// Where requests go through a proxy, read once from the environment.
struct ProxySettings {
  std::string proxy;                // empty: connect directly
  std::string no_proxy;             // comma-separated hosts reached directly
  std::string_view proxy_variable;  // the variable the proxy came from, for the debug lines
  // For the debug lines: why each variable before the one taken was passed over although it was
  // set (never its value, which may hold a password).
  std::vector<std::string> passed_over;
  // NO_PROXY holds a "*" entry: no host is reached through a proxy.
  bool every_host_direct = false;
  // A proxy was asked for (a variable is set to something) but none can be used: the message that
  // stops a command before it sends anything, naming the variables and never their values. A
  // request sent directly would leave by a way the person did not choose, and have the service's
  // name resolved where they did not mean it to be.
  std::optional<std::string> unusable;
};

// The first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY and http_proxy that names
// a proxy, and NO_PROXY (else no_proxy). A variable set to nothing is how a proxy is switched off,
// and is not looked at.
ProxySettings read_proxy_settings(const Environment& env);

// Why a variable's value names no proxy that requests can go through (it does not read as an
// address, names no host, has a scheme that is no proxy's, or a user name or password holding a
// control character, which libcurl would drop the proxy for), or nothing when it names one: http,
// https, socks (which libcurl reads as socks4), socks4, socks4a, socks5 and socks5h, or no scheme
// at all, which means http.
std::optional<std::string> why_not_a_proxy(std::string_view value);

// The hosts libcurl is to reach without the proxy: those of NO_PROXY, and always this computer
// itself (localhost, 127.0.0.0/8, ::1). A request to this computer never leaves it, and through a
// proxy a plain-http one would hand the key, in clear text, to whatever computer the proxy is.
std::string hosts_reached_directly(const ProxySettings& settings);

}  // namespace velnor
