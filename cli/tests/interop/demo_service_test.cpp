// The demo service's own rules, checked on the wire: what it must refuse for velnor's tests and
// tour to mean anything (sign-in codes bound to PKCE and used once, rotating refresh tokens, only
// loopback redirect addresses, bearer tokens on the MCP endpoint).

#include "interop/demo_service.hpp"
#include "interop/demo_sign_in.hpp"
#include "json/owned_json.hpp"
#include "lib/challenge.hpp"

#include <httplib.h>

#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace velnor::test_support {
namespace {

const char* const json_type = "application/json; charset=utf-8";
// Nothing has to listen here: the client does not follow redirects by default, and the tests read
// the Location header instead.
const std::string redirect = "http://127.0.0.1:45999/callback";

// Builds name=value pairs joined by "&", with both sides percent-encoded, for use as a query
// string or a form body. A state of a"><b> becomes state=a%22%3E%3Cb%3E.
std::string form(const httplib::Params& params) {
  std::string text;
  for (const auto& [name, value] : params) {
    text += (text.empty() ? "" : "&") + httplib::detail::encode_query_param(name) + "=" +
            httplib::detail::encode_query_param(value);
  }
  return text;
}

// Each test gets its own service process and a client on its port. A sign-in runs through the
// helpers in order: register_client gives an id, code_for turns it into a code, exchange builds
// the token request, and list_status tries the resulting token on the MCP endpoint.
class DemoServiceRules : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = DemoService::missing_reason(); !reason.empty())
      VELNOR_SKIP_UNLESS_CI(reason);
    service_ = std::make_unique<DemoService>("rules-demo-key");
    client_ = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
  }

  httplib::Result post_json(const std::string& path, const Json& body) {
    return client_->Post(path, body.dump(), json_type);
  }

  std::string register_client(const std::string& name = "Velnor CLI") {
    const auto answer =
        post_json("/api/mcp/oauth/register",
                  {{"client_name", name}, {"redirect_uris", Json::array({redirect})}});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(answer->status, 201);
    return Json::parse(answer->body).at("client_id").get<std::string>();
  }

  // A complete, valid request; tests spoil one field at a time, so a refusal can be put down to
  // that field.
  httplib::Params authorize_params(const std::string& client_id,
                                   const desktopauth::SignInChallenge& challenge) const {
    return {{"response_type", "code"},
            {"client_id", client_id},
            {"redirect_uri", redirect},
            {"code_challenge", challenge.challenge},
            {"code_challenge_method", "S256"},
            {"state", challenge.state},
            {"resource", service_->address() + "/api/mcp"}};
  }

  // Presses Sign in and gives the code the browser is sent back with.
  std::string code_for(const std::string& client_id,
                       const desktopauth::SignInChallenge& challenge) {
    // Posts the decision straight away, without loading the sign-in page first.
    auto params = authorize_params(client_id, challenge);
    params.emplace("decision", "allow");
    const auto answer =
        client_->Post("/connect/authorize", form(params), "application/x-www-form-urlencoded");
    EXPECT_EQ(answer->status, 302);
    const std::string location = answer->get_header_value("Location");
    const std::string start = redirect + "?code=";
    const std::string end = "&state=" + challenge.state;
    EXPECT_TRUE(location.starts_with(start) && location.ends_with(end)) << location;
    // The code is whatever lies between the fixed start and end, taken without URL decoding:
    // ...?code=abc&state=s1 gives abc.
    return location.substr(start.size(), location.size() - start.size() - end.size());
  }

  // Only builds the body and sends nothing, so a test can alter it or send the same one twice.
  Json exchange(const std::string& code, const std::string& client_id, const std::string& verifier,
                const std::string& redirect_uri = redirect) {
    return {{"grant_type", "authorization_code"},
            {"code", code},
            {"client_id", client_id},
            {"redirect_uri", redirect_uri},
            {"code_verifier", verifier},
            {"resource", service_->address() + "/api/mcp"}};
  }

  // The status of a tools/list request with the headers velnor sends.
  int list_status(const std::string& token, const std::string& accept) {
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Accept", accept}};
    const auto answer = client_->Post("/api/mcp", headers,
                                      R"({"id": 1, "jsonrpc": "2.0", "method": "tools/list",
                                          "params": {}})",
                                      json_type);
    // A request that got no answer gives -1, which matches no expected status and fails the check
    // with a readable value.
    return answer ? answer->status : -1;
  }

  // Declared before the client, so the client is destroyed first and the service is stopped after
  // it.
  std::unique_ptr<DemoService> service_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(DemoServiceRules, RegistrationTakesOnlyLoopbackCallbackAddresses) {
  // Each address breaks the accepted form in one way: host name, scheme, path, a port above 65535,
  // a query, and a host outside loopback.
  for (const std::string uri :
       {"http://localhost:5000/callback", "https://127.0.0.1:5000/callback",
        "http://127.0.0.1:5000/other", "http://127.0.0.1:99999/callback",
        "http://127.0.0.1:5000/callback?x=1", "http://10.0.0.1:5000/callback"}) {
    const auto answer = post_json("/api/mcp/oauth/register",
                                  {{"client_name", "x"}, {"redirect_uris", Json::array({uri})}});
    EXPECT_EQ(answer->status, 400) << uri;
    const Json body = Json::parse(answer->body);
    EXPECT_EQ(body.at("error"), "invalid_redirect_uri") << uri;
    // Only the type is checked, so the wording is free to change.
    EXPECT_TRUE(body.at("error_description").is_string());
  }
  const auto not_json = client_->Post("/api/mcp/oauth/register", "{", json_type);
  EXPECT_EQ(not_json->status, 400);
  EXPECT_EQ(Json::parse(not_json->body).at("error"), "invalid_request");
}

TEST_F(DemoServiceRules, TheAuthorizePageEscapesWhatItShowsAndChecksTheRedirect) {
  const std::string client_id = register_client("<script>alert(1)</script> & \"co\"");
  const auto challenge = desktopauth::make_challenge().value();
  auto params = authorize_params(client_id, challenge);
  // Params can hold several values under one name, so the old state is removed first; emplace
  // alone would send both.
  params.erase("state");
  params.emplace("state", "a\"><b>");
  const auto page = client_->Get("/connect/authorize?" + form(params));
  ASSERT_EQ(page->status, 200);
  // This also means the page cannot carry a plain script element of its own.
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);
  EXPECT_EQ(page->body.find("\"><b>"), std::string::npos);
  // Shows that the name is displayed in escaped form; a page that left it out would pass the two
  // checks above.
  EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;co&quot;"),
            std::string::npos);
  EXPECT_NE(page->body.find(">Sign in</button>"), std::string::npos);

  auto elsewhere = authorize_params(client_id, challenge);
  elsewhere.erase("redirect_uri");
  // Differs from the registered address only in its port, 45998 instead of 45999, and that is
  // enough for a refusal.
  elsewhere.emplace("redirect_uri", "http://127.0.0.1:45998/callback");
  EXPECT_EQ(client_->Get("/connect/authorize?" + form(elsewhere))->status, 400);
  auto plain = authorize_params(client_id, challenge);
  plain.erase("code_challenge_method");
  plain.emplace("code_challenge_method", "plain");
  EXPECT_EQ(client_->Get("/connect/authorize?" + form(plain))->status, 400);

  // Cancel sends the browser back without a code.
  auto cancel = authorize_params(client_id, challenge);
  cancel.emplace("decision", "deny");
  const auto denied =
      client_->Post("/connect/authorize", form(cancel), "application/x-www-form-urlencoded");
  EXPECT_EQ(denied->status, 302);
  EXPECT_EQ(denied->get_header_value("Location"),
            redirect + "?error=access_denied&state=" + challenge.state);
}

TEST_F(DemoServiceRules, ACodeNeedsItsVerifierClientAndRedirectAndWorksOnce) {
  const std::string client_id = register_client();
  const auto challenge = desktopauth::make_challenge().value();
  const auto other = desktopauth::make_challenge().value();

  // Every entry but the made-up one gets a fresh code, since a refused try spends it, and each has
  // just one thing wrong.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"another verifier", exchange(code_for(client_id, challenge), client_id, other.verifier)},
      {"another client",
       exchange(code_for(client_id, challenge), "demo-client-x", challenge.verifier)},
      {"another redirect", exchange(code_for(client_id, challenge), client_id, challenge.verifier,
                                    "http://127.0.0.1:45998/callback")},
      {"a made-up code", exchange("made-up", client_id, challenge.verifier)},
  };
  for (const auto& [what, body] : refused) {
    const auto answer = post_json("/api/mcp/oauth/token", body);
    EXPECT_EQ(answer->status, 400) << what;
    EXPECT_EQ(Json::parse(answer->body).at("error"), "invalid_grant") << what;
    // A refused try uses the code up as well.
    Json retry = body;
    // Puts the right client, redirect and verifier back, so the code itself is the only reason
    // left to refuse.
    retry["client_id"] = client_id;
    retry["redirect_uri"] = redirect;
    retry["code_verifier"] = challenge.verifier;
    EXPECT_EQ(post_json("/api/mcp/oauth/token", retry)->status, 400) << what;
  }

  // The same client succeeds with all values right, which shows that the refusals above came from
  // the wrong values and do not lock the client out.
  const Json good = exchange(code_for(client_id, challenge), client_id, challenge.verifier);
  const auto answer = post_json("/api/mcp/oauth/token", good);
  // ASSERT stops here on failure, as the lines below need the tokens from the body.
  ASSERT_EQ(answer->status, 200) << answer->body;
  const Json tokens = Json::parse(answer->body);
  EXPECT_EQ(tokens.at("expires_in"), 3600);
  EXPECT_EQ(tokens.at("token_type"), "Bearer");
  EXPECT_EQ(list_status(tokens.at("access_token"), "application/json, text/event-stream"), 200);
  EXPECT_EQ(post_json("/api/mcp/oauth/token", good)->status, 400) << "the code works once";
}

TEST_F(DemoServiceRules, RefreshTokensRotate) {
  const DemoSignIn first = sign_in_through(*service_);
  const Json body = {{"grant_type", "refresh_token"},
                     {"refresh_token", first.refresh_token},
                     {"client_id", first.client_id}};
  const auto renewed = post_json("/api/mcp/oauth/token", body);
  ASSERT_EQ(renewed->status, 200);
  const Json tokens = Json::parse(renewed->body);
  EXPECT_NE(tokens.at("refresh_token"), first.refresh_token);
  EXPECT_EQ(list_status(tokens.at("access_token"), "application/json, text/event-stream"), 200);

  // Sends the identical body again: the first refresh token was spent by the renewal.
  const auto again = post_json("/api/mcp/oauth/token", body);
  EXPECT_EQ(again->status, 400);
  EXPECT_EQ(Json::parse(again->body).at("error"), "invalid_grant");
  Json stolen = body;
  // Takes the new refresh token, not yet used, so that the foreign client id is what gets refused
  // and not a spent token.
  stolen["refresh_token"] = tokens.at("refresh_token");
  stolen["client_id"] = "demo-client-x";
  EXPECT_EQ(post_json("/api/mcp/oauth/token", stolen)->status, 400);
  // The copied body still holds the spent token, so the expected error also requires the grant
  // type to be judged before the token.
  Json unknown_grant = body;
  unknown_grant["grant_type"] = "password";
  EXPECT_EQ(Json::parse(post_json("/api/mcp/oauth/token", unknown_grant)->body).at("error"),
            "unsupported_grant_type");
}

TEST_F(DemoServiceRules, TheMcpEndpointWantsABearerTokenAndPostOnly) {
  const std::string both = "application/json, text/event-stream";
  // The service's own key works as a bearer token without any sign-in.
  EXPECT_EQ(list_status(service_->key(), both), 200);
  // The right key with one character added, which a comparison of only the beginning would let
  // through.
  EXPECT_EQ(list_status("rules-demo-keyx", both), 401);
  EXPECT_EQ(list_status("", both), 401);
  // The SDK's transport wants both answer types named.
  EXPECT_EQ(list_status(service_->key(), "application/json"), 406);

  // A valid key is sent so that the refusal is about the method (405) and not about the token
  // (401).
  const httplib::Headers key = {{"Authorization", "Bearer " + service_->key()}};
  EXPECT_EQ(client_->Get("/api/mcp", key)->status, 405);
  EXPECT_EQ(client_->Delete("/api/mcp", key)->status, 405);
}

}  // namespace
}  // namespace velnor::test_support
