// The proxy variables are set by whoever made the environment: any bytes. Whatever they hold,
// a proxy that is chosen is one libcurl takes as it is meant (a scheme of a proxy, no control in
// its user name or password), a proxy asked for is never silently dropped (the request then stops,
// with a message naming no value), and nothing shown carries a value's user name or password.
#include "client/proxy_settings.hpp"
#include "check.hpp"
#include "client/curl_handles.hpp"
#include "client/transport_debug.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 8> variables = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                                       "https_proxy", "HTTP_PROXY", "http_proxy",
                                                       "NO_PROXY",    "no_proxy"};

// One line, and nothing of an address's user name or password: no byte of the values' own
// punctuation that a password would need the fixed texts to carry.
bool shows_no_value(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '@') return false;
  }
  return true;
}

// The scheme libcurl reads the proxy's address with, in lower case.
std::string scheme_of(const std::string& proxy) {
  const velnor::CurlUrl url(curl_url());
  FUZZ_CHECK(url);
  FUZZ_CHECK(curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                          CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK);
  std::string scheme = velnor::url_part(url.get(), CURLUPART_SCHEME).value_or("");
  for (char& c : scheme)
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return scheme;
}

}  // namespace

// The bytes are the variables' values in the order above, separated by zero bytes; a variable
// past the last value is not set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  velnor::MapEnvironment env;
  bool proxy_asked_for = false;
  for (std::size_t i = 0; i < variables.size() && !rest.empty(); ++i) {
    const auto end = rest.find('\0');
    const std::string value(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    env.set(std::string(variables[i]), value);
    if (i < 6 && !value.empty()) proxy_asked_for = true;
  }

  const velnor::ProxySettings settings = velnor::read_proxy_settings(env);
  if (!settings.proxy.empty()) {
    FUZZ_CHECK(!velnor::why_not_a_proxy(settings.proxy));
    FUZZ_CHECK(!settings.unusable && !settings.every_host_direct);
    // socks, which libcurl versions may read differently, is handed on as socks4.
    FUZZ_CHECK(scheme_of(settings.proxy) != "socks");
  }
  if (settings.every_host_direct) FUZZ_CHECK(settings.proxy.empty() && !settings.unusable);
  // Asked for means used, switched off by NO_PROXY's "*", or the request stops.
  if (proxy_asked_for) {
    FUZZ_CHECK(!settings.proxy.empty() || settings.every_host_direct ||
               settings.unusable.has_value());
  } else {
    FUZZ_CHECK(settings.proxy.empty() && !settings.unusable);
  }
  if (settings.unusable) FUZZ_CHECK(shows_no_value(*settings.unusable));
  for (const std::string& reason : settings.passed_over)
    FUZZ_CHECK(shows_no_value(reason));
  FUZZ_CHECK(shows_no_value(velnor::proxy_choice_for_debug(settings, "https://velnor.example")));
  FUZZ_CHECK(std::string_view(velnor::hosts_reached_directly(settings))
                 .ends_with("localhost,127.0.0.0/8,::1"));
  return 0;
}
