#include "lib/request_line.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <optional>

namespace desktopauth {
namespace {

constexpr std::string_view callback_prefix = "/callback?";

// The state is compared in constant time, so that how long a wrong guess takes says nothing about
// how much of it was right. Its length is not secret.
bool same_state(std::string_view received, std::string_view expected) {
  if (received.size() != expected.size()) return false;
  return CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

bool is_code_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

RequestVerdict not_found() {
  return {RequestVerdict::Kind::keep_waiting, 404, not_found_title, "", {}};
}

}  // namespace

RequestVerdict handle_request_line(std::string_view line, std::string_view expected_state) {
  if (!line.starts_with("GET ")) return not_found();
  std::string_view target = line.substr(4);
  if (const auto space = target.find(' '); space != std::string_view::npos) {
    target = target.substr(0, space);
  }
  if (!target.starts_with(callback_prefix)) return not_found();

  // Values are taken exactly as they stand: no percent-decoding, "+" stays "+". A later piece of
  // the same name replaces an earlier one.
  std::optional<std::string_view> state;
  std::optional<std::string_view> code;
  std::string_view query = target.substr(callback_prefix.size());
  while (true) {
    const auto ampersand = query.find('&');
    const std::string_view piece = query.substr(0, ampersand);
    const auto equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
    if (name == "state") state = value;
    if (name == "code") code = value;
    if (ampersand == std::string_view::npos) break;
    query = query.substr(ampersand + 1);
  }

  if (!state || !same_state(*state, expected_state)) {
    return {RequestVerdict::Kind::refused, 400, unfinished_title, wrong_state_message, {}};
  }
  if (!code || code->empty() || !std::ranges::all_of(*code, is_code_character)) {
    return {RequestVerdict::Kind::refused, 400, unfinished_title, missing_code_message, {}};
  }
  return {RequestVerdict::Kind::signed_in, 200, signed_in_title, signed_in_message,
          std::string(*code)};
}

}  // namespace desktopauth
