#include "client/rpc_call.hpp"

#include "client/oauth.hpp"
#include "client/refresh.hpp"
#include "system/terminal_text.hpp"

namespace velnor {
namespace {

// A sign-in this close to its end is renewed before a request, so that it cannot run out on the
// way.
constexpr std::uint64_t renewal_margin_seconds = 120;

bool expires_soon(const Credential& credential, std::uint64_t now) {
  const auto* saved = std::get_if<Saved>(&credential);
  if (saved == nullptr) return false;
  // Compared without adding to the far end, so that a clock near the largest time cannot wrap.
  return saved->expires_at <= now || saved->expires_at - now <= renewal_margin_seconds;
}

std::string unreadable_answer_message(std::uint16_t status) {
  return "Velnor gave an answer the CLI could not read (status " + std::to_string(status) +
         "). Try again in a moment.";
}

// Judges an answer that is neither 401 nor 429: its error wins over its result, whatever the
// status says. The answer, which can be megabytes, is handed on narrowed to its result, not copied.
std::expected<JsonDocument, std::string> judge_body(TransportAnswer& answer) {
  const JsonValue& body = answer.body.root();
  if (!body.is_object() || body.empty()) {
    return std::unexpected(unreadable_answer_message(answer.status));
  }
  if (const JsonValue* error = body.find("error")) {
    if (const JsonValue* message = error->find("message");
        message != nullptr && message->is_string()) {
      // One line on every stream, however the service wrote it.
      return std::unexpected(one_line(message->text()));
    }
    return std::unexpected("Velnor could not do that. Try again in a moment.");
  }
  if (const JsonValue* result = body.find("result")) {
    return std::move(answer.body).narrowed_to(*result);
  }
  return std::unexpected(unreadable_answer_message(answer.status));
}

}  // namespace

std::expected<JsonDocument, std::string> rpc_call(ServiceClient& client, std::string_view method,
                                                  const Json& params) {
  return rpc_call(client, method, BuiltObject(params));
}

std::expected<JsonDocument, std::string> rpc_call(ServiceClient& client, std::string_view method,
                                                  const BuiltObject& params) {
  // The parameters are written where they stand: a tool's arguments may be megabytes.
  BuiltObject request;
  request.set("jsonrpc", Json("2.0"));
  request.set("id", Json(1));
  request.set("method", Json(method));
  request.set("params", params);
  bool retried = false;
  while (true) {
    if (expires_soon(client.credential, client.system.clock.now_seconds())) {
      client.system.debug.line("renewal: the sign-in ends within " +
                               std::to_string(renewal_margin_seconds) + " s; renewing it first");
      if (auto renewed = refresh_sign_in(client); !renewed) {
        return std::unexpected(std::move(renewed.error()));
      }
    }
    // Copied: a renewal below replaces the record that the token lives in.
    const std::string token(bearer_text(client.credential));
    auto answer = client.transport.post_json(mcp_path, request, token);
    if (!answer) return std::unexpected(std::move(answer.error()));

    if (answer->status == 401) {
      if (std::holds_alternative<KeyCredential>(client.credential)) {
        return std::unexpected(
            "Velnor did not accept the key in VELNOR_KEY. Make a new one in Velnor, under AI.");
      }
      if (retried) {
        client.system.debug.line("renewal: 401 again with the renewed sign-in; giving up");
        return std::unexpected(std::string(sign_in_ended_message));
      }
      client.system.debug.line("renewal: the service answered 401; renewing and sending again");
      if (auto renewed = refresh_sign_in(client); !renewed) {
        return std::unexpected(std::move(renewed.error()));
      }
      retried = true;
      continue;
    }
    if (answer->status == 429) {
      return std::unexpected("Too many requests to Velnor at once. Wait a minute and try again.");
    }
    return judge_body(*answer);
  }
}

}  // namespace velnor
