#include "client/oauth.hpp"

#include "client/shown_address.hpp"
#include "json/json_members.hpp"
#include "system/terminal_text.hpp"

#include <limits>

namespace velnor {
namespace {

// "expires_in" counts only as a JSON integer that fits the unsigned 64-bit range.
std::optional<std::uint64_t> lifetime_of(const JsonValue& answer) {
  const JsonValue* found = answer.find("expires_in");
  if (found == nullptr) return std::nullopt;
  return non_negative_integer(*found);
}

constexpr std::uint64_t default_lifetime_seconds = 3600;

// A token goes into a header line of every later request: a control character in it (C0, DEL, or
// C1 as UTF-8 writes it) would end or bend that line, so every request would fail to leave, and a
// line feed would add a header of the service's choosing. Such a token is no token.
bool holds_a_control(std::string_view token) {
  for (std::size_t i = 0; i < token.size(); ++i) {
    const auto byte = static_cast<unsigned char>(token[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < token.size()) {
      const auto next = static_cast<unsigned char>(token[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::string sign_in_resource(std::string_view server) {
  return address_without_user_info(server) + std::string(mcp_path);
}

std::expected<JsonDocument, std::string> oauth_post(Transport& transport, std::string_view path,
                                                    const Json& body) {
  // The token endpoint's body is always a secret: the code and its verifier, or a refresh token.
  const RequestBody kind = path == token_path ? RequestBody::secret : RequestBody::plain;
  auto answer = transport.post_json(path, body, std::nullopt, kind);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->status >= 200 && answer->status <= 299) return std::move(answer->body);
  if (const auto description = string_member(answer->body.root(), "error_description")) {
    // One line on every stream, however the service wrote it.
    return std::unexpected(one_line(std::string(*description)));
  }
  return std::unexpected("Velnor would not sign this computer in (status " +
                         std::to_string(answer->status) + ").");
}

std::expected<Saved, std::string> saved_from_answer(const JsonValue& answer, std::string client_id,
                                                    std::optional<std::string> company,
                                                    const Clock& clock) {
  const auto access_token = string_member(answer, "access_token");
  const auto refresh_token = string_member(answer, "refresh_token");
  if (!access_token || !refresh_token || holds_a_control(*access_token) ||
      holds_a_control(*refresh_token)) {
    return std::unexpected("Velnor's answer had no token in it. Sign in again with: velnor login");
  }
  const std::uint64_t lifetime = lifetime_of(answer).value_or(default_lifetime_seconds);
  // A lifetime that would carry the time past the largest number ends there instead: wrapping
  // round would give a time long past, and every later command would renew again.
  const std::uint64_t now = clock.now_seconds();
  constexpr std::uint64_t latest = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t expires_at = lifetime > latest - now ? latest : now + lifetime;
  return Saved{std::move(client_id), std::string(*access_token), std::string(*refresh_token),
               expires_at, std::move(company)};
}

}  // namespace velnor
