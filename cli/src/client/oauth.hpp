#pragma once

#include "client/saved_sign_in.hpp"
#include "client/transport.hpp"
#include "system/clock.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// Posts a JSON object to an OAuth endpoint (no Authorization header). A 2xx answer gives its body
// (null when empty or not JSON); any other status the answer's "error_description" when it is a
// string, else "Velnor would not sign this computer in (status N).".
std::expected<JsonDocument, std::string> oauth_post(Transport& transport, std::string_view path,
                                                    const Json& body);

// Turns a token answer into a sign-in record that expires "expires_in" seconds from now (3600 when
// the answer gives no usable lifetime).
std::expected<Saved, std::string> saved_from_answer(const JsonValue& answer, std::string client_id,
                                                    std::optional<std::string> company,
                                                    const Clock& clock);

inline constexpr std::string_view register_path = "/api/mcp/oauth/register";
inline constexpr std::string_view token_path = "/api/mcp/oauth/token";

// What a sign-in is for: the address of the MCP endpoint, without the user and password that the
// server address may hold (those are this computer's own, for reaching the address, and the
// resource is shown in the browser and sent in the token requests).
std::string sign_in_resource(std::string_view server);
inline constexpr std::string_view mcp_path = "/api/mcp";

}  // namespace velnor
