/*
 * Checks the two steps that turn a token request into saved sign-in data: oauth_post sends a JSON
 * object and gives back parsed JSON or a message for the person, and saved_from_answer picks the
 * tokens and the expiry time out of such JSON. The posting tests run a real Transport, against a
 * fake service or an address where nothing answers. The others need no service: they wrap JSON
 * with as_answer and hold the clock at 1000, so expiry times are exact numbers. Failure texts are
 * compared whole, so a change of wording must be made here too.
 */
#include "client/oauth.hpp"
#include "support/client_world.hpp"
#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

using test_support::as_answer;
using test_support::Reply;

TEST(OauthPost, SendsTheObjectWithoutAuthorizationAndJudgesTheStatus) {
  // A case with an answer expects success, and its failure text is not looked at; a case without
  // one expects exactly that failure text.
  struct Case {
    Reply reply;
    std::optional<Json> answer;
    std::string failure;
  };
  const Json tokens = {{"access_token", "a"}};
  // Statuses 200 to 299 succeed whatever the body is: an empty or HTML body gives a null JSON
  // value. Outside that range the text is error_description when it is a string, even an empty
  // one. A number there, a plain text body or an array around the object falls back to the
  // sentence with the status.
  const Case cases[] = {
      {Reply::json(tokens, 200), tokens, ""},
      {Reply::json(tokens, 201), tokens, ""},
      {Reply::json(tokens, 299), tokens, ""},
      {Reply::text(200, "", "application/json"), Json(), ""},
      {Reply::text(200, "<html>", "text/html"), Json(), ""},
      {Reply::json({{"error", "invalid_grant"}, {"error_description", "Code expired."}}, 400),
       std::nullopt, "Code expired."},
      {Reply::json({{"error_description", ""}}, 401), std::nullopt, ""},
      {Reply::json({{"error_description", 5}}, 400), std::nullopt,
       "Velnor would not sign this computer in (status 400)."},
      {Reply::text(400, "Bad request"), std::nullopt,
       "Velnor would not sign this computer in (status 400)."},
      {Reply::json(Json::array({{{"error_description", "x"}}}), 500), std::nullopt,
       "Velnor would not sign this computer in (status 500)."},
      {Reply::json(tokens, 300), std::nullopt,
       "Velnor would not sign this computer in (status 300)."},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps the request count below at one.
    test_support::ClientWorld world;
    world.service.reply("/api/mcp/oauth/token", c.reply);
    const Json body = {{"grant_type", "refresh_token"}, {"client_id", "c"}};
    const auto answer = oauth_post(world.transport, token_path, body);
    // This asks whether an answer is expected, not whether it is null: Json() is a present null
    // value, unlike std::nullopt.
    if (c.answer) {
      ASSERT_TRUE(answer) << c.reply.body;
      EXPECT_EQ(owned_json(answer->root()), *c.answer);
    } else {
      ASSERT_FALSE(answer) << c.reply.body;
      EXPECT_EQ(answer.error(), c.failure);
    }
    // Checked after failures too: a refused request is sent once and not tried again.
    const auto requests = world.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json(), body);
    EXPECT_FALSE(requests[0].has_header("Authorization"));
  }
}

TEST(OauthPost, AnUnreachableServiceGivesTheTransportMessage) {
  test_support::ClientWorld world;
  // The test relies on nothing listening on port 1 of this computer, so the connection fails
  // before there is a status to judge.
  Transport nowhere("http://127.0.0.1:1", world.env);
  const auto answer = oauth_post(nowhere, register_path, Json::object());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Could not reach Velnor at http://127.0.0.1:1. Check your connection and try again.");
}

TEST(SavedFromAnswer, TakesBothTokensAndALifetimeThatIsAWholeNumber) {
  const FixedClock clock(1000);
  // A discarded value stands for leaving expires_in out, because null is a case of its own.
  const auto answer_with = [](Json expires_in) {
    Json answer = {{"access_token", "new-a"}, {"refresh_token", "new-r"}, {"token_type", "x"}};
    if (!expires_in.is_discarded()) answer["expires_in"] = std::move(expires_in);
    return answer;
  };
  // The expiry is the clock's 1000 plus the lifetime, so 7200 gives 8200. A missing, negative,
  // fractional or non-number lifetime counts as 3600, giving 4600; 7200.0 does too, since it is
  // stored as a floating-point number. The largest lifetime that still fits is
  // 18446744073709550615, which lands exactly on the largest time.
  const std::pair<Json, std::uint64_t> cases[] = {
      {Json(7200), 8200},
      {Json(900u), 1900},
      {Json(0), 1000},
      {Json(Json::value_t::discarded), 4600},
      {Json(7200.5), 4600},
      {Json(7200.0), 4600},
      {Json(-5), 4600},
      {Json("7200"), 4600},
      {Json(nullptr), 4600},
      {Json(true), 4600},
      // Past the largest time the sum stays at the largest time instead of wrapping round.
      {Json(18446744073709551615u), 18446744073709551615u},
      {Json(18446744073709550616u), 18446744073709551615u},
      {Json(18446744073709550615u), 18446744073709551615u},
      {Json(18446744073709550614u), 18446744073709551614u},
  };
  for (const auto& [expires_in, expires_at] : cases) {
    const auto saved =
        saved_from_answer(as_answer(answer_with(expires_in)).root(), "cid", "Acme", clock);
    ASSERT_TRUE(saved) << expires_in;
    EXPECT_EQ(*saved, (Saved{"cid", "new-a", "new-r", expires_at, "Acme"})) << expires_in;
  }
  // A missing company stays missing and does not become an empty name.
  const auto without_company =
      saved_from_answer(as_answer(answer_with(Json(1))).root(), "cid", std::nullopt, clock);
  ASSERT_TRUE(without_company);
  EXPECT_EQ(without_company->company, std::nullopt);
}

TEST(SavedFromAnswer, TokensOfAnyPrintableTextAreTaken) {
  const FixedClock clock(1000);
  // Spaces, non-ASCII letters, a line separator, quotes and backslashes come through unchanged;
  // the next test shows that control characters do not.
  const Json answer = {{"access_token", "a b\u00e9\u00a0\u2028"}, {"refresh_token", "r\"\\"}};
  const auto saved = saved_from_answer(as_answer(answer).root(), "cid", std::nullopt, clock);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->access_token, "a b\u00e9\u00a0\u2028");
  EXPECT_EQ(saved->refresh_token, "r\"\\");
}

TEST(SavedFromAnswer, AnAnswerWithoutBothTokensFails) {
  const FixedClock clock(1000);
  // The first seven fail by shape: not an object, or a token that is missing or not a string. The
  // others hold a control character, DEL and U+0085 included. The explicit length 3 keeps the NUL
  // inside the string; without it the token would be a plain "a" and pass.
  const Json answers[] = {
      Json(),
      Json::array({"access_token", "refresh_token"}),
      Json("token"),
      {{"access_token", "a"}},
      {{"refresh_token", "r"}},
      {{"access_token", "a"}, {"refresh_token", nullptr}},
      {{"access_token", 1}, {"refresh_token", "r"}},
      // A token that could not stand in a header line is no token.
      {{"access_token", "a\nX-Other: 1"}, {"refresh_token", "r"}},
      {{"access_token", "a"}, {"refresh_token", "r\r"}},
      {{"access_token", std::string("a\0b", 3)}, {"refresh_token", "r"}},
      {{"access_token", "a\tb"}, {"refresh_token", "r"}},
      {{"access_token", "a"}, {"refresh_token", "r\x7F"}},
      {{"access_token", "a\u0085"}, {"refresh_token", "r"}},
  };
  for (const auto& answer : answers) {
    const auto saved = saved_from_answer(as_answer(answer).root(), "cid", std::nullopt, clock);
    ASSERT_FALSE(saved) << answer;
    EXPECT_EQ(saved.error(),
              "Velnor's answer had no token in it. Sign in again with: velnor login");
  }
}

}  // namespace
}  // namespace velnor
