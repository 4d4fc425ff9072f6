#include "client/transport_debug.hpp"

#include "client/address_rules.hpp"
#include "client/curl_handles.hpp"
#include "text/ascii.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace velnor {
namespace {

// libcurl's rule for a NO_PROXY entry naming a host: after one leading dot is dropped, the host is
// the entry or ends in "." and the entry, compared without regard to case. (A "*" entry never gets
// here: it switches the proxy off for every host when the settings are read.) (Address ranges are
// left to libcurl and reported as no match here.)
std::optional<std::string> matching_no_proxy_entry(std::string_view list, std::string_view host) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
      entry.remove_suffix(1);
    std::string_view name = entry;
    if (name.starts_with('.')) name.remove_prefix(1);
    if (name.empty()) continue;
    if (ascii::equal_ignoring_case(host, name)) return std::string(entry);
    if (host.size() > name.size() && host[host.size() - name.size() - 1] == '.' &&
        ascii::equal_ignoring_case(host.substr(host.size() - name.size()), name)) {
      return std::string(entry);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string address_for_debug(std::string_view address) {
  const CurlUrl url = parsed_url(address, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (!url) return "(an address that does not parse)";
  curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return url_part(url.get(), CURLUPART_URL).value_or("(an address that does not parse)");
}

std::string proxy_choice_for_debug(const ProxySettings& settings, std::string_view address) {
  if (settings.every_host_direct) {
    return "no proxy for any host: NO_PROXY holds \"*\"";
  }
  if (settings.unusable) return "no proxy can be used: nothing is sent";
  if (settings.proxy.empty()) return "no proxy: none of the proxy variables is set to a proxy";
  // Of a proxy's address only the scheme, host and port mean anything: a path is ignored, and is
  // where a password goes when a "/" in the user name ends the host early.
  std::string shown = "(an address that does not parse)";
  if (const CurlUrl url =
          parsed_url(settings.proxy, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME)) {
    curl_url_set(url.get(), CURLUPART_PATH, "/", 0);
    shown = address_for_debug(url_part(url.get(), CURLUPART_URL).value_or(""));
  }
  const std::string proxy = shown + " (from " + std::string(settings.proxy_variable) + ")";
  std::optional<std::string> host;
  if (const CurlUrl url = parsed_url(address, 0)) host = url_part(url.get(), CURLUPART_HOST);
  if (host) {
    std::string_view name = *host;
    // An IPv6 address is written in brackets in a URL and without them in NO_PROXY.
    if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
    if (const auto entry = matching_no_proxy_entry(settings.no_proxy, name)) {
      return "no proxy for " + std::string(name) + ": NO_PROXY names it (\"" + *entry +
             "\"); the proxy " + proxy + " is not used";
    }
    if (is_loopback_host(*host)) {
      return "no proxy for " + std::string(name) +
             ": it is this computer, which is always reached directly; the proxy " + proxy +
             " is not used";
    }
  }
  return "proxy " + proxy;
}

void report_exchange(const DebugLog& debug, CURL* handle, std::string_view url, CURLcode result,
                     const char* error_detail) {
  if (!debug.enabled()) return;
  curl_off_t micros = 0;
  curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &micros);
  const std::string took = std::to_string(micros / 1000) + " ms";
  std::string line = "POST " + address_for_debug(url);
  long redirects = 0;
  curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
  if (redirects > 0) {
    char* last = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &last);
    line += " (after " + std::to_string(redirects) + " redirect(s), last to " +
            (last != nullptr ? address_for_debug(last) : std::string("?")) + ")";
  }
  if (result != CURLE_OK) {
    line += " failed after " + took + ": libcurl error " +
            std::to_string(static_cast<int>(result)) + " (" + curl_easy_strerror(result) + ")";
    if (error_detail != nullptr && error_detail[0] != '\0')
      line += ": " + std::string(error_detail);
    debug.line(line);
    return;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  line += ": status " + std::to_string(status) + " in " + took;
  char* ip = nullptr;
  long port = 0;
  if (curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr &&
      ip[0] != '\0' && curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK) {
    line += ", connected to " + std::string(ip) + " port " + std::to_string(port);
  }
  debug.line(line);
}

std::string libraries_for_debug() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  const auto named = [](const char* text) { return text != nullptr ? std::string(text) : "none"; };
  return "libraries: libcurl " + named(info->version) + ", TLS " + named(info->ssl_version) +
         ", zlib " + named(info->libz_version);
}

}  // namespace velnor
