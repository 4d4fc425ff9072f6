/*
 * Runs RPC calls through a client whose service and keychain are scripted, then checks the answer,
 * the requests that went out and the sign-in left behind. One group covers how answers become
 * results or messages; the other covers renewal, which comes before sending when the sign-in is
 * near its end, or after a 401. A sign-in lives in two places, client.credential and the keychain
 * entry under the server's address, and the renewal tests check when the two agree or differ. Some
 * token handlers change the keychain while the request is being answered.
 */
#include "client/rpc_call.hpp"
#include "client/refresh.hpp"
#include "support/client_world.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

using test_support::ClientWorld;
using test_support::Reply;

constexpr std::string_view ended =
    "Your Velnor sign in has ended. Sign in again with: velnor login";
constexpr std::string_view keychain_warning =
    "This computer's keychain would not keep your sign in, so the next command will ask you to "
    "sign in again.\n";

// Ends an hour after the test clock, well outside the 120 second margin, so a call goes out with
// old-access first. Tests that want a renewal before sending lower expires_at themselves.
Saved fresh_sign_in() {
  return {"cid", "old-access", "old-refresh", ClientWorld::now + 3600, "Acme"};
}

// expires_in is a lifetime in seconds counted from the clock: the default 900 is stored as
// expires_at = now + 900. The answer names no company, so that has to come from the sign-in being
// renewed.
Reply token_answer(std::string access, std::string refresh, Json expires_in = Json(900)) {
  return Reply::json(
      {{"access_token", access}, {"refresh_token", refresh}, {"expires_in", expires_in}});
}

TEST(RpcCall, MapsEveryAnswerToItsResultOrMessage) {
  // A set result means success, and failure is then not looked at; without a result, failure is
  // the exact message expected.
  struct Case {
    Reply reply;
    std::optional<Json> result;
    std::string failure;
  };
  const std::string unreadable_200 =
      "Velnor gave an answer the CLI could not read (status 200). Try again in a moment.";
  const std::string could_not = "Velnor could not do that. Try again in a moment.";
  // An error member decides before result does, even when it is null, and its message is passed on
  // as it stands if it is a string, the empty one included. A readable body counts for more than a
  // status of 404 or 500, so a result of 1 sent with 500 gives 1, while 429 and 401 are decided by
  // the status. A null result is still a result: Json() is not std::nullopt.
  const Case cases[] = {
      {Reply::json({{"jsonrpc", "2.0"}, {"id", 7}, {"result", Json::object()}}), Json::object(),
       ""},
      {Reply::json({{"result", nullptr}}), Json(), ""},
      {Reply::json({{"result", Json::array({1, "a"})}}), Json::array({1, "a"}), ""},
      {Reply::json({{"result", 1}}, 500), Json(1), ""},
      {Reply::json({{"result", 1}}, 404), Json(1), ""},
      {Reply::json({{"error", {{"code", -32000}, {"message", "No such record."}}}}), std::nullopt,
       "No such record."},
      {Reply::json({{"error", {{"message", ""}}}}), std::nullopt, ""},
      {Reply::json({{"error", {{"message", "Tool failed."}}}, {"result", 1}}), std::nullopt,
       "Tool failed."},
      {Reply::json({{"error", nullptr}, {"result", 1}}), std::nullopt, could_not},
      {Reply::json({{"error", {{"message", 5}}}}), std::nullopt, could_not},
      {Reply::json({{"error", "Tool failed."}}), std::nullopt, could_not},
      {Reply::json({{"error", {{"code", 1}}}}, 500), std::nullopt, could_not},
      {Reply::json(Json::object()), std::nullopt, unreadable_200},
      {Reply::json({{"jsonrpc", "2.0"}, {"id", 1}}), std::nullopt, unreadable_200},
      {Reply::json(Json::array()), std::nullopt, unreadable_200},
      {Reply::json(Json("result")), std::nullopt, unreadable_200},
      {Reply::text(200, "event: message\ndata: {\"result\":{}}\n\n", "text/event-stream"),
       std::nullopt, unreadable_200},
      {Reply::text(502, "<html>Bad gateway</html>"), std::nullopt,
       "Velnor gave an answer the CLI could not read (status 502). Try again in a moment."},
      {Reply::json({{"result", 1}}, 429), std::nullopt,
       "Too many requests to Velnor at once. Wait a minute and try again."},
      {Reply::json({{"result", 1}}, 401), std::nullopt,
       "Velnor did not accept the key in VELNOR_KEY. Make a new one in Velnor, under AI."},
  };
  for (const auto& c : cases) {
    ClientWorld world;
    world.service.reply("/api/mcp", c.reply);
    auto client = world.client_with(KeyCredential{"the-key"});
    const auto outcome = rpc_call(client, "tools/list", Json::object());
    if (c.result) {
      ASSERT_TRUE(outcome) << c.reply.body;
      EXPECT_EQ(owned_json(outcome->root()), *c.result);
    } else {
      ASSERT_FALSE(outcome) << c.reply.body;
      EXPECT_EQ(outcome.error(), c.failure);
    }
    // A key is never renewed: one request, whatever came back.
    const auto requests = world.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer the-key");
  }
}

// The body is compared as text, not as parsed JSON, so indentation, member order and the id of 1
// are all part of the expectation.
TEST(RpcCall, SendsTheEnvelopeInItsFixedForm) {
  ClientWorld world;
  world.service.reply("/api/mcp", Reply::rpc_result(Json::object()));
  auto client = world.client_with(KeyCredential{"k"});
  ASSERT_TRUE(rpc_call(client, "tools/call", {{"name", "t"}, {"arguments", {{"x", 1}}}}));
  const auto requests = world.service.requests_to("/api/mcp");
  ASSERT_EQ(requests.size(), 1u);
  // Members come out in alphabetical order at each level: name was passed before arguments, yet
  // arguments is written first.
  EXPECT_EQ(requests[0].body,
            "{\n  \"id\": 1,\n  \"jsonrpc\": \"2.0\",\n  \"method\": \"tools/call\",\n"
            "  \"params\": {\n    \"arguments\": {\n      \"x\": 1\n    },\n    \"name\": \"t\"\n"
            "  }\n}");
}

TEST(RpcCall, AnUnreachableServiceGivesTheTransportMessage) {
  ClientWorld world;
  // Nothing is expected to listen on port 1 of the loopback address, so connecting fails without
  // leaving the machine. The address is given with a trailing slash and the message shows it
  // without.
  Transport nowhere("http://127.0.0.1:1/", world.env);
  ServiceClient client{nowhere, world.system, KeyCredential{"k"}};
  const auto outcome = rpc_call(client, "tools/list", Json::object());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "Could not reach Velnor at http://127.0.0.1:1. Check your connection and try again.");
}

TEST(Renewal, HappensBeforeSendingWhenTheSignInEndsWithin120Seconds) {
  // The margin includes its own edge: 120 seconds left renews, 121 does not. The two extremes
  // guard the unsigned arithmetic: 0 minus now would wrap to a huge time left, and the largest
  // value plus a margin would wrap to a small one.
  const std::pair<std::uint64_t, bool> cases[] = {
      {ClientWorld::now + 121, false},
      {ClientWorld::now + 120, true},
      {ClientWorld::now + 119, true},
      {ClientWorld::now, true},
      {0, true},
      {18446744073709551615u, false},
  };
  for (const auto& [expires_at, renewed] : cases) {
    ClientWorld world;
    world.service.reply("/api/mcp/oauth/token", token_answer("new-access", "new-refresh"));
    world.service.reply("/api/mcp", Reply::rpc_result(Json::object()));
    Saved saved = fresh_sign_in();
    saved.expires_at = expires_at;
    auto client = world.signed_in_with(saved);
    ASSERT_TRUE(rpc_call(client, "tools/list", Json::object())) << expires_at;

    const auto requests = world.service.requests();
    // A renewal puts the token request in front of the call, so the call is the last request in
    // both cases.
    ASSERT_EQ(requests.size(), renewed ? 2u : 1u) << expires_at;
    EXPECT_EQ(requests.back().header("Authorization"),
              renewed ? "Bearer new-access" : "Bearer old-access");
    if (!renewed) {
      EXPECT_EQ(world.stored(), saved_json(saved));
      continue;
    }
    EXPECT_EQ(requests[0].path, "/api/mcp/oauth/token");
    EXPECT_FALSE(requests[0].has_header("Authorization"));
    EXPECT_EQ(requests[0].json(), (Json{{"grant_type", "refresh_token"},
                                        {"refresh_token", "old-refresh"},
                                        {"client_id", "cid"},
                                        {"resource", world.service.address() + "/api/mcp"}}));
    // The 900 is the lifetime from token_answer; client id and company are carried over from the
    // old sign-in.
    const Saved expected{"cid", "new-access", "new-refresh", ClientWorld::now + 900, "Acme"};
    EXPECT_EQ(std::get<Saved>(client.credential), expected);
    EXPECT_EQ(world.stored(), saved_json(expected));
    EXPECT_EQ(world.console.err_text(), "");
  }
}

// The expiry is an hour away, so nothing is renewed up front and the 401 is what sets it off:
// call, token request, same call again.
TEST(Renewal, A401LeadsToOneRenewalAndOneResend) {
  ClientWorld world;
  world.service.reply("/api/mcp/oauth/token", token_answer("new-access", "new-refresh"));
  world.service.reply_in_turn("/api/mcp", {Reply::json({{"error", "nope"}}, 401),
                                           Reply::rpc_result({{"tools", Json::array()}})});
  auto client = world.signed_in_with(fresh_sign_in());
  const auto outcome = rpc_call(client, "tools/list", Json::object());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(owned_json(outcome->root()), (Json{{"tools", Json::array()}}));

  const auto requests = world.service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer old-access");
  EXPECT_EQ(requests[1].path, "/api/mcp/oauth/token");
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer new-access");
  EXPECT_EQ(requests[2].body, requests[0].body);
  EXPECT_EQ(world.stored(),
            saved_json({"cid", "new-access", "new-refresh", ClientWorld::now + 900, "Acme"}));
}

TEST(Renewal, ASecond401EndsTheSignIn) {
  ClientWorld world;
  world.service.reply("/api/mcp/oauth/token", token_answer("new-access", "new-refresh"));
  // The body has a result that a 500 would let through, but with 401 it is ignored. The same
  // answer comes back after the renewal, so without a limit of one resend the call would go round
  // for ever.
  world.service.reply("/api/mcp", Reply::json({{"result", 1}}, 401));
  auto client = world.client_with(fresh_sign_in());
  const auto outcome = rpc_call(client, "tools/list", Json::object());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), ended);
  EXPECT_EQ(world.service.requests_to("/api/mcp").size(), 2u);
  EXPECT_EQ(world.service.requests_to("/api/mcp/oauth/token").size(), 1u);
}

TEST(Renewal, ARenewedSignInThatEndsSoonIsRenewedAgainBeforeTheResend) {
  ClientWorld world;
  // a2 lives 60 seconds, inside the 120 second margin, so the resend finds it due and renews once
  // more before going out. a3 lives 3600 seconds and is used.
  world.service.reply_in_turn("/api/mcp/oauth/token", {token_answer("a2", "r2", Json(60)),
                                                       token_answer("a3", "r3", Json(3600))});
  world.service.reply_in_turn("/api/mcp",
                              {Reply::json({}, 401), Reply::rpc_result(Json::object())});
  auto client = world.client_with(fresh_sign_in());
  ASSERT_TRUE(rpc_call(client, "tools/list", Json::object()));
  const auto token_requests = world.service.requests_to("/api/mcp/oauth/token");
  ASSERT_EQ(token_requests.size(), 2u);
  // r2 in the second request shows that the first renewal had already replaced the refresh token
  // in the client.
  EXPECT_EQ(token_requests[1].json()["refresh_token"], "r2");
  EXPECT_EQ(world.service.requests_to("/api/mcp").back().header("Authorization"), "Bearer a3");
}

TEST(Renewal, AFailedRenewalEndsTheCallAndChangesNothing) {
  struct Case {
    Reply token_reply;
    std::string failure;
  };
  // Both error statuses give the message that the sign-in has ended, whether or not the body is
  // JSON. A 200 without the tokens gives another message, and an access token alone is not enough,
  // as the next renewal would have no refresh token to send.
  const Case cases[] = {
      {Reply::json({{"error", "invalid_grant"}, {"error_description", "Refresh token revoked."}},
                   400),
       std::string(ended)},
      {Reply::text(500, "oops"), std::string(ended)},
      {Reply::json({{"access_token", "only-access"}}),
       "Velnor's answer had no token in it. Sign in again with: velnor login"},
      {Reply::text(200, ""),
       "Velnor's answer had no token in it. Sign in again with: velnor login"},
  };
  // An expiring sign-in fails at the renewal before the call is sent; a fresh one sends once, gets
  // the 401 and then fails at the renewal, with no resend.
  for (const bool expiring : {true, false}) {
    for (const auto& c : cases) {
      ClientWorld world;
      Saved saved = fresh_sign_in();
      if (expiring) saved.expires_at = ClientWorld::now;
      // Valid JSON but not a sign-in, as it has no client_id, so it cannot be taken over as
      // another command's. Its spacing would be lost by a rewrite, so the comparison below would
      // catch one.
      const std::string before = "{ \"kept\": \"as it was\" }";
      world.keychain.entries[world.transport.server()] = before;
      world.service.reply("/api/mcp/oauth/token", c.token_reply);
      world.service.reply("/api/mcp", Reply::json({}, 401));
      auto client = world.client_with(saved);
      const auto outcome = rpc_call(client, "tools/list", Json::object());
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), c.failure);
      EXPECT_EQ(std::get<Saved>(client.credential), saved);
      EXPECT_EQ(world.stored(), before);
      EXPECT_EQ(world.keychain.writes, 0);
      EXPECT_EQ(world.service.requests_to("/api/mcp").size(), expiring ? 0u : 1u);
    }
  }
}

// Another command renewed the same sign-in while this one waited for the renewal lock: the
// keychain already holds another refresh token, which this command takes without renewing. When
// the other command's sign-in is stored only while this one's token request is out (it renewed
// without the lock), the service refuses the spent refresh token and the same sign-in is taken
// after the refusal.
TEST(Renewal, TakesTheSignInAnotherCommandStoredBeforeOrDuringItsRenewal) {
  const Saved other{"cid", "other-access", "other-refresh", ClientWorld::now + 900, "Acme"};
  for (const bool during : {false, true}) {
    for (const bool expiring : {true, false}) {
      SCOPED_TRACE(testing::Message() << "during " << during << ", expiring " << expiring);
      ClientWorld world;
      Saved saved = fresh_sign_in();
      if (expiring) saved.expires_at = ClientWorld::now;
      // With during false the other sign-in is there from the start; with during true the entry
      // matches the client's until the token handler swaps it.
      world.keychain.entries[world.transport.server()] = saved_json(during ? saved : other);
      // The swap comes before the refusal is returned, so by the time the client sees the 400 the
      // other sign-in can be read. With during false this handler must not run, which the request
      // count checks.
      world.service.on("/api/mcp/oauth/token", [&](const test_support::RecordedRequest&) {
        world.keychain.entries[world.transport.server()] = saved_json(other);
        return Reply::json({{"error", "invalid_grant"}, {"error_description", "Used."}}, 400);
      });
      // Accepts other-access alone, so the call can succeed only after the client has switched to
      // the other sign-in. When not expiring, old-access is sent first and meets the 401.
      world.service.on("/api/mcp", [](const test_support::RecordedRequest& request) {
        return request.header("Authorization") == "Bearer other-access"
                   ? Reply::rpc_result(Json{{"tools", Json::array()}})
                   : Reply::json({}, 401);
      });
      auto client = world.client_with(saved);
      const auto outcome = rpc_call(client, "tools/list", Json::object());
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(std::get<Saved>(client.credential), other);
      EXPECT_EQ(world.stored(), saved_json(other));
      // The sign-in that was taken came from the keychain, so there is nothing to write back.
      EXPECT_EQ(world.keychain.writes, 0);
      const auto token_requests = world.service.requests_to("/api/mcp/oauth/token");
      ASSERT_EQ(token_requests.size(), during ? 1u : 0u);
      if (during) {
        EXPECT_EQ(token_requests[0].json()["refresh_token"], "old-refresh");
      }
      EXPECT_EQ(world.service.requests_to("/api/mcp").back().header("Authorization"),
                "Bearer other-access");
      EXPECT_EQ(world.console.err_text(), "");
    }
  }
}

// The refusal stands when the keychain holds the same refresh token (only the company changed, say)
// or nothing at all.
TEST(Renewal, ARefusalStandsWhenNoOtherSignInWasStored) {
  Saved same_tokens = fresh_sign_in();
  same_tokens.company = "Other company";
  // In the first two rows the stored copy ends an hour from now while the client's ends at 0. The
  // later expiry does not make it another sign-in, because its refresh token is the same.
  for (const std::optional<std::string>& entry :
       {std::optional(saved_json(fresh_sign_in())), std::optional(saved_json(same_tokens)),
        std::optional<std::string>()}) {
    ClientWorld world;
    if (entry) world.keychain.entries[world.transport.server()] = *entry;
    world.service.reply("/api/mcp/oauth/token", Reply::json({{"error", "invalid_grant"}}, 400));
    world.service.reply("/api/mcp", Reply::json({}, 401));
    Saved saved = fresh_sign_in();
    saved.expires_at = 0;
    auto client = world.client_with(saved);
    const auto outcome = rpc_call(client, "tools/list", Json::object());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), ended);
    EXPECT_EQ(std::get<Saved>(client.credential), saved);
    EXPECT_EQ(world.stored(), entry);
    EXPECT_TRUE(world.service.requests_to("/api/mcp").empty());
  }
}

TEST(Renewal, AnUnreachableTokenEndpointEndsTheSignIn) {
  ClientWorld world;
  Transport nowhere("http://127.0.0.1:1", world.env);
  Saved saved = fresh_sign_in();
  // An expiry of 0 makes the token request the first one to fail. The caller then gets the message
  // to sign in again, not the transport message that a failed call itself gives.
  saved.expires_at = 0;
  ServiceClient client{nowhere, world.system, saved};
  const auto outcome = rpc_call(client, "tools/list", Json::object());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), ended);
}

TEST(Renewal, AKeychainThatWillNotKeepItWarnsOncePerRenewalAndTheCommandGoesOn) {
  ClientWorld world;
  world.keychain.refuse_writes = true;
  // Four requests follow: the expiry of 0 renews to a2, the call gets a 401, a second renewal
  // gives a3, and the resend succeeds.
  world.service.reply_in_turn("/api/mcp/oauth/token",
                              {token_answer("a2", "r2"), token_answer("a3", "r3")});
  world.service.reply_in_turn("/api/mcp",
                              {Reply::json({}, 401), Reply::rpc_result(Json::object())});
  Saved saved = fresh_sign_in();
  saved.expires_at = 0;
  auto client = world.signed_in_with(saved);
  ASSERT_TRUE(rpc_call(client, "tools/list", Json::object()));
  EXPECT_EQ(world.console.err_text(),
            std::string(keychain_warning) + std::string(keychain_warning));
  // Refused writes are counted too. At the second renewal the keychain still holds old-refresh
  // while the client holds r2, and the client must go on from its own sign-in rather than fall
  // back to the stored one.
  EXPECT_EQ(world.keychain.writes, 2);
  EXPECT_EQ(std::get<Saved>(client.credential).access_token, "a3");
  EXPECT_EQ(world.service.requests_to("/api/mcp").back().header("Authorization"), "Bearer a3");

  // The renewal is visible to the next call of the same command.
  ASSERT_TRUE(rpc_call(client, "tools/list", Json::object()));
  // Still two: a3 lives 900 seconds and is kept in client.credential, so the second call uses it
  // without a token request.
  EXPECT_EQ(world.service.requests_to("/api/mcp/oauth/token").size(), 2u);
}

// The keychain changes while the token request is out. A renewed sign-in replaces only a sign-in of
// its own client, keeping the company chosen meanwhile; a sign-out or a new sign-in stays as it
// is. The command goes on with its renewed sign-in either way.
TEST(Renewal, ARenewalLeavesASignOutOrANewSignInMadeMeanwhile) {
  // Same client id and tokens as the client's own sign-in but a new company, so the renewal
  // replaces the tokens and keeps Other in place of Acme.
  const Saved chose_other = {"cid", "old-access", "old-refresh", ClientWorld::now, "Other"};
  const Saved new_sign_in = {"cid-2", "access-2", "refresh-2", ClientWorld::now + 3600, {}};
  const struct {
    std::string name;
    std::optional<Saved> meanwhile;  // nothing: signed out
    std::optional<Saved> after;
  } cases[] = {
      {"signed out", std::nullopt, std::nullopt},
      {"signed in anew", new_sign_in, new_sign_in},
      {"chose another company", chose_other,
       Saved{"cid", "new-access", "new-refresh", ClientWorld::now + 900, "Other"}},
  };
  for (const auto& c : cases) {
    ClientWorld world;
    Saved saved = fresh_sign_in();
    saved.expires_at = 0;
    auto client = world.signed_in_with(saved);
    // Changing the keychain inside the handler puts the change after the client has sent its
    // request and before it stores the answer.
    world.service.on("/api/mcp/oauth/token", [&](const test_support::RecordedRequest&) {
      if (c.meanwhile) {
        world.keychain.entries[world.transport.server()] = saved_json(*c.meanwhile);
      } else {
        world.keychain.entries.clear();
      }
      return token_answer("new-access", "new-refresh");
    });
    world.service.reply("/api/mcp", Reply::rpc_result(Json::object()));
    ASSERT_TRUE(rpc_call(client, "tools/list", Json::object())) << c.name;
    // An empty after means the entry must still be missing: writing the renewal would undo the
    // sign-out.
    EXPECT_EQ(world.stored(), c.after ? std::optional(saved_json(*c.after)) : std::nullopt)
        << c.name;
    EXPECT_EQ(world.service.requests_to("/api/mcp").back().header("Authorization"),
              "Bearer new-access")
        << c.name;
    EXPECT_EQ(world.console.err_text(), "") << c.name;
  }
}

// The keychain cannot be read just before the renewed sign-in is written. The service has spent
// the old refresh token by then, so the renewal is written all the same; a keychain that will not
// keep it either gets the usual warning.
TEST(Renewal, ARenewalIsWrittenWhenTheKeychainCannotBeReadBeforeTheWrite) {
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "keychain keeps it" : "keychain refuses the write");
    ClientWorld world;
    Saved saved = fresh_sign_in();
    saved.expires_at = 0;
    auto client = world.signed_in_with(saved);
    world.keychain.refuse_writes = !keeps;
    world.service.on("/api/mcp/oauth/token", [&](const test_support::RecordedRequest&) {
      // The next read is the one just before the write.
      world.keychain.failing_read = world.keychain.reads + 1;
      return token_answer("new-access", "new-refresh");
    });
    world.service.reply("/api/mcp", Reply::rpc_result(Json::object()));
    ASSERT_TRUE(rpc_call(client, "tools/list", Json::object()));
    EXPECT_EQ(world.keychain.writes, 1);
    const Saved renewed{"cid", "new-access", "new-refresh", ClientWorld::now + 900, "Acme"};
    // A refused write leaves the old entry, whose refresh token is spent, which is why the warning
    // says the next command will ask for a sign-in.
    EXPECT_EQ(world.stored(), saved_json(keeps ? renewed : saved));
    EXPECT_EQ(world.console.err_text(), keeps ? "" : std::string(keychain_warning));
    EXPECT_EQ(std::get<Saved>(client.credential), renewed);
  }
}

TEST(Renewal, AKeyIsNeverRenewed) {
  ClientWorld world;
  auto client = world.client_with(KeyCredential{"k"});
  // A key has no refresh token, so the renewal reports success without a request and leaves the
  // credential unchanged.
  ASSERT_TRUE(refresh_sign_in(client));
  EXPECT_TRUE(world.service.requests().empty());
  EXPECT_EQ(client.credential, Credential(KeyCredential{"k"}));
}

}  // namespace
}  // namespace velnor
