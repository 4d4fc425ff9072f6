#include "client/address_rules.hpp"

#include "client/curl_handles.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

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
  CurlUrl url(curl_url());
  if (!url) return nullptr;
  if (!base.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

bool is_loopback_host(const std::string& host) {
  if (strcasecmp(host.c_str(), "localhost") == 0 || host == "[::1]") return true;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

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
