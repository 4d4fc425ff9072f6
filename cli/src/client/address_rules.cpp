#include "client/address_rules.hpp"

#include "client/curl_handles.hpp"
#include "text/ascii.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>

namespace velnor {
namespace {

struct Origin {
  std::string scheme;  // lower case, as libcurl gives it
  std::string host;    // IPv6 addresses in brackets
  std::string port;    // the scheme's default when none is written

  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(CURLU* url) {
  auto scheme = url_part(url, CURLUPART_SCHEME);
  auto host = url_part(url, CURLUPART_HOST);
  auto port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{std::move(*scheme), std::move(*host), std::move(*port)};
}

// An absolute URL, or `location` read against `base` when one is given.
CurlUrl parse(std::string_view text, std::string_view base = {}) {
  return parsed_url(text, 0, base);
}

bool is_localhost(std::string_view host) {
  return ascii::equal_ignoring_case(host, "localhost");
}

// An IPv4 address in 127.0.0.0/8, written as libcurl's parser leaves every IPv4 host: four
// decimal parts, each at most 255.
bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  unsigned first = 0;
  while (true) {
    unsigned part = 0;
    const auto [end, error] = std::from_chars(host.data(), host.data() + host.size(), part);
    if (error != std::errc() || end == host.data() || part > 255) return false;
    if (parts++ == 0) first = part;
    host.remove_prefix(static_cast<std::size_t>(end - host.data()));
    if (host.empty()) break;
    if (host.front() != '.' || parts == 4) return false;
    host.remove_prefix(1);
  }
  return parts == 4 && first == 127;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  return is_localhost(host) || host == "[::1]" || is_ipv4_loopback(host);
}

namespace {

bool is_allowed(const Origin& origin) {
  if (origin.scheme == "https") return true;
  return origin.scheme == "http" && is_loopback_host(origin.host);
}

}  // namespace

bool is_allowed_address(std::string_view url) {
  const auto parsed = parse(url);
  if (!parsed) return false;
  const auto origin = origin_of(parsed.get());
  return origin && is_allowed(*origin);
}

bool may_follow_redirect(std::string_view from, std::string_view location, bool body_is_secret) {
  const auto source = parse(from);
  const auto target = parse(location, from);
  if (!source || !target) return false;
  const auto from_origin = origin_of(source.get());
  const auto to_origin = origin_of(target.get());
  if (!from_origin || !to_origin || !is_allowed(*to_origin)) return false;
  if (from_origin->scheme == "https" && to_origin->scheme != "https") return false;
  return !body_is_secret || *from_origin == *to_origin;
}

}  // namespace velnor
