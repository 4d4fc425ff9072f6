#include "client/proxy_settings.hpp"

#include "client/curl_handles.hpp"
#include "text/ascii.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velnor {
namespace {

// The schemes libcurl takes for a proxy. A value without one is read as libcurl reads it: http,
// unless its host begins with the name of another protocol ("ftp.example:21" is ftp).
constexpr std::array<std::string_view, 7> proxy_schemes = {"http",    "https",  "socks",  "socks4",
                                                           "socks4a", "socks5", "socks5h"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = ascii::lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// Whether a part of an address, as written (percent-encoded), holds a control character once
// decoded.
bool holds_control(std::string_view written) {
  const auto is_control = [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; };
  for (std::size_t i = 0; i < written.size(); ++i) {
    auto byte = static_cast<unsigned char>(written[i]);
    if (byte == '%' && i + 2 < written.size() && hex_value(written[i + 1]) >= 0 &&
        hex_value(written[i + 2]) >= 0) {
      byte = static_cast<unsigned char>(hex_value(written[i + 1]) * 16 + hex_value(written[i + 2]));
      i += 2;
    }
    if (is_control(byte)) return true;
  }
  return false;
}

// "socks://" is how desktops write a SOCKS proxy, and libcurl reads it as SOCKS4; it is handed on
// as socks4:// so that no libcurl can read it otherwise. Written however libcurl still reads it
// ("socks:/host"), the scheme is replaced in libcurl's own reading of the address.
std::string as_libcurl_reads_it(std::string value) {
  const CurlUrl url = parsed_url(value, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (!url) return value;
  if (!ascii::equal_ignoring_case(url_part(url.get(), CURLUPART_SCHEME).value_or(""), "socks")) {
    return value;
  }
  if (curl_url_set(url.get(), CURLUPART_SCHEME, "socks4", CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return value;
  }
  return url_part(url.get(), CURLUPART_URL).value_or(value);
}

// A "*" entry of NO_PROXY, however it is spaced among the others.
bool names_every_host(std::string_view list) {
  while (true) {
    const auto comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
      entry.remove_suffix(1);
    if (entry == "*") return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// Names the variables and why each names no proxy, never their values, which may hold a password.
std::string unusable_message(const std::vector<std::pair<std::string_view, std::string>>& set) {
  const std::string advice = " Nothing was sent. Correct ";
  if (set.size() == 1) {
    const std::string name(set.front().first);
    return "The proxy that " + name + " names cannot be used: " + set.front().second + "." +
           advice + name + ", or set it to nothing to connect without a proxy.";
  }
  std::string names;
  std::string reasons;
  for (const auto& [name, why] : set) {
    names += (names.empty() ? "" : ", ") + std::string(name);
    reasons += (reasons.empty() ? "" : "; ") + std::string(name) + ": " + why;
  }
  return "None of the proxies that " + names + " name can be used (" + reasons + ")." + advice +
         "them, or set them to nothing to connect without a proxy.";
}

}  // namespace

std::optional<std::string> why_not_a_proxy(std::string_view value) {
  const CurlUrl url = parsed_url(value, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (!url) return "it is not an address";
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) return "it names no host";
  if (holds_control(*host)) return "its host holds a control character";
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME).value_or("");
  if (std::ranges::none_of(proxy_schemes, [&](std::string_view known) {
        return ascii::equal_ignoring_case(scheme, known);
      })) {
    return "its scheme " + scheme +
           " is not one of a proxy (http, https, socks, socks4, socks4a, socks5, socks5h)";
  }
  // libcurl drops a proxy whose user name or password decodes to a control character, and then
  // connects directly without a word.
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
    if (holds_control(url_part(url.get(), part).value_or(""))) {
      return "its user name or password holds a control character";
    }
  }
  return std::nullopt;
}

ProxySettings read_proxy_settings(const Environment& env) {
  ProxySettings settings;
  if (auto value = env.get("NO_PROXY")) {
    settings.no_proxy = std::move(*value);
  } else if (auto lower_case = env.get("no_proxy")) {
    settings.no_proxy = std::move(*lower_case);
  }
  // libcurl reads "*" as every host only when it is the whole list, which it no longer is once
  // this computer's hosts are added to it; and a person who wrote it wants no proxy at all.
  if (names_every_host(settings.no_proxy)) {
    settings.every_host_direct = true;
    return settings;
  }

  static constexpr std::array<std::string_view, 6> proxy_variables = {
      "ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
  std::vector<std::pair<std::string_view, std::string>> set_but_passed_over;
  std::vector<std::pair<std::string_view, std::string>> values_passed_over;
  const auto pass_over = [&](std::string_view name, std::string value, std::string why) {
    // The same value under the other case of the same name (one variable on Windows, where names
    // are not told apart by case, and often both set alike elsewhere) is named once.
    for (const auto& [earlier, earlier_value] : values_passed_over) {
      if (ascii::equal_ignoring_case(earlier, name) && earlier_value == value) return;
    }
    settings.passed_over.push_back(std::string(name) + " is passed over: " + why);
    set_but_passed_over.emplace_back(name, std::move(why));
    values_passed_over.emplace_back(name, std::move(value));
  };
  for (const auto name : proxy_variables) {
    auto value = env.get(name);
    // Set to nothing is how a variable is switched off: not worth a word.
    if (!value || value->empty()) continue;
    if (auto why = why_not_a_proxy(*value)) {
      pass_over(name, std::move(*value), std::move(*why));
      continue;
    }
    std::string proxy = as_libcurl_reads_it(*value);
    // libcurl's own reading of an address, written out again, must still be one.
    if (auto why_not = why_not_a_proxy(proxy)) {
      pass_over(name, std::move(*value), std::move(*why_not));
      continue;
    }
    settings.proxy = std::move(proxy);
    settings.proxy_variable = name;
    return settings;
  }
  if (!set_but_passed_over.empty()) settings.unusable = unusable_message(set_but_passed_over);
  return settings;
}

std::string hosts_reached_directly(const ProxySettings& settings) {
  constexpr std::string_view this_computer = "localhost,127.0.0.0/8,::1";
  if (settings.no_proxy.empty()) return std::string(this_computer);
  return settings.no_proxy + "," + std::string(this_computer);
}

}  // namespace velnor
