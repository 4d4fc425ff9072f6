/*
 * Plays both browser and client in an OAuth sign-in against a demo service on loopback, and
 * reaches the desktop keychain through a shell. The tokens from sign_in_through are plain values
 * that refresh_status sends back to the service and saved_text turns into a keychain entry's text.
 * No connection is kept between calls, so lasting state lives in the service and the keychain.
 */
#include "interop/demo_sign_in.hpp"

#include "json/owned_json.hpp"
#include "lib/challenge.hpp"
#include "support/run_velnor.hpp"

#include <httplib.h>

#include <cstdlib>
#include <stdexcept>

namespace velnor::test_support {
namespace {

// Throws on a missing answer as well as on a wrong status. The empty result is tested first
// because it has no status or body to read.
Json post_json(httplib::Client& client, const std::string& path, const Json& body, int expected) {
  const auto answer = client.Post(path, body.dump(), "application/json; charset=utf-8");
  if (!answer || answer->status != expected) {
    throw std::runtime_error(path + " did not answer " + std::to_string(expected) +
                             (answer ? ": " + answer->body : ""));
  }
  return Json::parse(answer->body);
}

std::string form_encode(const httplib::Params& params) {
  std::string text;
  for (const auto& [name, value] : params) {
    if (!text.empty()) text += '&';
    text += httplib::detail::encode_query_param(name) + "=" +
            httplib::detail::encode_query_param(value);
  }
  return text;
}

std::map<std::string, std::string> session_environment() {
  std::map<std::string, std::string> environment{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  return environment;
}

}  // namespace

DemoSignIn sign_in_through(const DemoService& service) {
  httplib::Client client("127.0.0.1", service.port());
  // Nothing here listens on this port; the address need only be the same text in the registration,
  // the form and the token request.
  const std::string redirect = "http://127.0.0.1:45999/callback";
  const Json registration =
      post_json(client, "/api/mcp/oauth/register",
                {{"client_name", "Velnor CLI"}, {"redirect_uris", Json::array({redirect})}}, 201);
  const std::string client_id = registration.at("client_id").get<std::string>();

  const auto challenge = desktopauth::make_challenge();
  if (!challenge) throw std::runtime_error(challenge.error());
  const httplib::Params authorize = {{"response_type", "code"},
                                     {"client_id", client_id},
                                     {"redirect_uri", redirect},
                                     {"code_challenge", challenge->challenge},
                                     {"code_challenge_method", "S256"},
                                     {"state", challenge->state},
                                     {"resource", service.address() + "/api/mcp"},
                                     {"decision", "allow"}};
  // The page's Sign in button posts the form; the service sends the browser back with a 302.
  const auto page = client.Post("/connect/authorize", form_encode(authorize),
                                "application/x-www-form-urlencoded");
  // httplib does not follow redirects unless told to, so the 302 itself arrives here.
  if (!page || page->status != 302) throw std::runtime_error("the Sign in button did not redirect");
  const std::string location = page->get_header_value("Location");
  const std::string expected_start = redirect + "?code=";
  const std::string expected_end = "&state=" + challenge->state;
  // The start has no '&' and the end begins with one, so the two cannot overlap and the length
  // below cannot wrap around.
  if (!location.starts_with(expected_start) || !location.ends_with(expected_end)) {
    throw std::runtime_error("unexpected redirect address");
  }
  // With the 37-character start and a state of "abc" (a 10-character end), a 51-character address
  // leaves 51 - 37 - 10 = 4 characters of code, taken without percent-decoding.
  const std::string code = location.substr(
      expected_start.size(), location.size() - expected_start.size() - expected_end.size());

  // The verifier is first sent here; under PKCE its S256 hash must match the challenge sent with
  // the form.
  const Json tokens = post_json(client, "/api/mcp/oauth/token",
                                {{"grant_type", "authorization_code"},
                                 {"code", code},
                                 {"client_id", client_id},
                                 {"redirect_uri", redirect},
                                 {"code_verifier", challenge->verifier},
                                 {"resource", service.address() + "/api/mcp"}},
                                200);
  return {client_id, tokens.at("access_token").get<std::string>(),
          tokens.at("refresh_token").get<std::string>()};
}

// Gives -1 when no HTTP answer came. The body is dropped, so sign_in keeps its old refresh token
// even if the service sends a new one.
int refresh_status(const DemoService& service, const DemoSignIn& sign_in) {
  httplib::Client client("127.0.0.1", service.port());
  const Json body = {{"grant_type", "refresh_token"},
                     {"refresh_token", sign_in.refresh_token},
                     {"client_id", sign_in.client_id},
                     {"resource", service.address() + "/api/mcp"}};
  const auto answer =
      client.Post("/api/mcp/oauth/token", body.dump(), "application/json; charset=utf-8");
  return answer ? answer->status : -1;
}

bool end_access_tokens(const DemoService& service) {
  httplib::Client client("127.0.0.1", service.port());
  const auto answer = client.Post("/debug/end-tokens", "", "application/json");
  return answer && answer->status == 200;
}

std::string saved_text(const DemoSignIn& sign_in, std::uint64_t expires_at,
                       const std::optional<std::string>& company) {
  // Tokens and client ids of the demo are URL-safe text, so no character needs escaping here.
  std::string text = "{\"client_id\":\"" + sign_in.client_id + "\",\"access_token\":\"" +
                     sign_in.access_token + "\",\"refresh_token\":\"" + sign_in.refresh_token +
                     "\",\"expires_at\":" + std::to_string(expires_at);
  // Without a company the key is left out, not written as null. The name goes in unescaped, so it
  // must hold no quote, backslash or control character.
  if (company) text += ",\"company\":\"" + *company + "\"";
  return text + "}";
}

// Without a bus address the shell is not started. True means that the tool was found, not that a
// store would succeed.
bool keychain_session_available() {
  return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr &&
         run_program({"/bin/sh", "-c", "command -v secret-tool"}, session_environment()).status ==
             0;
}

void keychain_store(const std::string& account, const std::string& secret) {
  auto environment = session_environment();
  // The secret goes through the environment and a pipe, never through a command line.
  environment["SECRET"] = secret;
  environment["ACCOUNT"] = account;
  // printf '%s' adds no newline and does not read the secret as a format. The pipeline's status is
  // that of its last command, secret-tool.
  const auto stored = run_program(
      {"/bin/sh", "-c",
       "printf '%s' \"$SECRET\" | secret-tool store --label='Velnor CLI' service 'Velnor CLI' "
       "username \"$ACCOUNT\""},
      environment, 30);
  if (stored.status != 0) throw std::runtime_error("secret-tool store failed: " + stored.err);
}

// The exit status is not looked at, so a failed lookup gives whatever was printed instead of
// throwing.
std::string keychain_lookup(const std::string& account) {
  auto environment = session_environment();
  environment["ACCOUNT"] = account;
  return run_program(
             {"/bin/sh", "-c", "secret-tool lookup service 'Velnor CLI' username \"$ACCOUNT\""},
             environment, 30)
      .out;
}

}  // namespace velnor::test_support
