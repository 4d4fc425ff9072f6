/*
 * Builds the two addresses of a browser sign-in by plain concatenation: the one the browser is
 * sent back to, and the service's page it opens. The first is a parameter inside the second, so
 * percent_encode must keep its ":" and "/" from being read as part of the outer address.
 */
#include "main/authorize_address.hpp"

#include "client/oauth.hpp"

namespace velnor {

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // A plain char may be signed; a byte from 0x80 up would then be negative and index hex out of
    // bounds.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      // High four bits first, then the low four: a space, 0x20, becomes %20.
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string redirect_address(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

std::string authorize_address(std::string_view server, std::string_view client_id,
                              std::string_view redirect, const desktopauth::SignInChallenge& made,
                              bool full) {
  std::string address(server);
  address += "/connect/authorize?response_type=code&client_id=";
  address += percent_encode(client_id);
  address += "&redirect_uri=";
  address += percent_encode(redirect);
  address += "&code_challenge=";
  address += made.challenge;
  address += "&code_challenge_method=S256&state=";
  address += made.state;
  address += "&resource=";
  address += percent_encode(sign_in_resource(server));
  // Without full, no scope parameter is sent at all.
  if (full) address += "&scope=full";
  return address;
}

}  // namespace velnor
