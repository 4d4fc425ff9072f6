#include "client/proxy_settings.hpp"

#include "client/curl_handles.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>

namespace velnor {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The schemes libcurl takes for a proxy. A value without one is read as libcurl reads it: http,
// unless its host begins with the name of another protocol ("ftp.example:21" is ftp).
constexpr std::array<std::string_view, 6> proxy_schemes = {"http",    "https",  "socks4",
                                                           "socks4a", "socks5", "socks5h"};

}  // namespace

std::optional<std::string> why_not_a_proxy(std::string_view value) {
  CurlUrl url(curl_url());
  if (!url) return "it could not be read";
  const std::string text(value);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "it is not an address";
  }
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) return "it names no host";
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME).value_or("");
  if (std::ranges::none_of(proxy_schemes, [&](std::string_view known) {
        return equal_ignoring_case(scheme, known);
      })) {
    return "its scheme " + scheme +
           " is not one of a proxy (http, https, socks4, socks4a, socks5, " + "socks5h)";
  }
  return std::nullopt;
}

ProxySettings read_proxy_settings(const Environment& env) {
  ProxySettings settings;
  static constexpr std::array<std::string_view, 6> proxy_variables = {
      "ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
  for (const auto name : proxy_variables) {
    auto value = env.get(name);
    // Set to nothing is how a variable is switched off: not worth a word.
    if (!value || value->empty()) continue;
    if (const auto why = why_not_a_proxy(*value)) {
      settings.passed_over.push_back(std::string(name) + " is passed over: " + *why);
      continue;
    }
    settings.proxy = std::move(*value);
    settings.proxy_variable = name;
    break;
  }
  if (auto value = env.get("NO_PROXY")) {
    settings.no_proxy = std::move(*value);
  } else if (auto lower = env.get("no_proxy")) {
    settings.no_proxy = std::move(*lower);
  }
  return settings;
}

std::string hosts_reached_directly(const ProxySettings& settings) {
  constexpr std::string_view this_computer = "localhost,127.0.0.0/8,::1";
  if (settings.no_proxy.empty()) return std::string(this_computer);
  return settings.no_proxy + "," + std::string(this_computer);
}

}  // namespace velnor
