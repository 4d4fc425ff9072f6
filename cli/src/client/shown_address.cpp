#include "client/shown_address.hpp"

#include "client/curl_handles.hpp"

#include <curl/curl.h>

#include <optional>

namespace velnor {
namespace {

bool is_scheme(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A part of an address as written.
struct Span {
  std::size_t start;
  std::size_t length;
};

// Where the user information stands, with the "@" after it: what comes before the last "@" of the
// host part (which ends at the first "/", "?" or "#"). An address without a scheme is read the
// same way from its start.
std::optional<Span> user_info_span(std::string_view address) {
  std::size_t host_part = 0;
  if (const auto scheme_end = address.find("://");
      scheme_end != std::string_view::npos && is_scheme(address.substr(0, scheme_end))) {
    host_part = scheme_end + 3;
  }
  const std::string_view rest = address.substr(host_part);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return Span{host_part, at + 1};
}

// Where the password stands, with the ":" before it: after the first ":" of the user information.
std::optional<Span> password_span(std::string_view address) {
  const auto user_info = user_info_span(address);
  if (!user_info) return std::nullopt;
  const std::size_t before_at = user_info->length - 1;
  const auto colon = address.substr(user_info->start, before_at).find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return Span{user_info->start + colon, before_at - colon};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The password as libcurl reads it, percent-decoding undone.
std::optional<std::string> decoded_password(std::string_view address) {
  const CurlUrl url = parsed_url(address, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (!url) return std::nullopt;
  return url_part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
}

}  // namespace

std::string address_without_user_info(std::string_view address) {
  std::string shown(address);
  if (const auto span = user_info_span(address)) shown.erase(span->start, span->length);
  return shown;
}

std::string address_without_password(std::string_view address) {
  const auto span = password_span(address);
  std::string shown(address);
  if (span) shown.erase(span->start, span->length);
  return shown;
}

std::string without_passwords(std::string text, std::initializer_list<std::string_view> addresses) {
  for (const std::string_view address : addresses) {
    const auto span = password_span(address);
    if (!span) continue;
    replace_all(text, address, address_without_password(address));
    replace_all(text, address.substr(span->start + 1, span->length - 1), "***");
    if (const auto decoded = decoded_password(address)) replace_all(text, *decoded, "***");
  }
  return text;
}

}  // namespace velnor
