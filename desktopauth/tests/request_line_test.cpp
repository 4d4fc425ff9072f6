#include "lib/request_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace desktopauth {
namespace {

using Kind = RequestVerdict::Kind;

constexpr std::string_view line_state = "Q2xvc2VkLWxvb3AtdGVzdC1zdGF0ZTAx";

struct Row {
  std::string line;
  Kind kind;
  int status;
  std::string code;  // for signed_in rows
};

std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\n";
}
const std::string S(line_state);

TEST(RequestLine, TableOfLines) {
  const std::vector<Row> rows = {
      // Not a GET of the callback: 404, and the wait goes on.
      {"", Kind::keep_waiting, 404, ""},
      {"GET", Kind::keep_waiting, 404, ""},
      {"get /callback?state=" + S + "&code=abc HTTP/1.1\r\n", Kind::keep_waiting, 404, ""},
      {"POST /callback?state=" + S + "&code=abc HTTP/1.1\r\n", Kind::keep_waiting, 404, ""},
      {"GET\t/callback?state=" + S + "&code=abc HTTP/1.1\r\n", Kind::keep_waiting, 404, ""},
      {get("/favicon.ico"), Kind::keep_waiting, 404, ""},
      {get("/callback"), Kind::keep_waiting, 404, ""},
      {get("/callback/?state=" + S + "&code=abc"), Kind::keep_waiting, 404, ""},
      {get("/Callback?state=" + S + "&code=abc"), Kind::keep_waiting, 404, ""},
      {"GET  /callback?state=" + S + "&code=abc HTTP/1.1\r\n", Kind::keep_waiting, 404, ""},
      {get("http://127.0.0.1/callback?state=" + S + "&code=abc"), Kind::keep_waiting, 404, ""},

      // The redirect itself, in the forms a browser or a service may give it.
      {get("/callback?state=" + S + "&code=abc"), Kind::signed_in, 200, "abc"},
      {get("/callback?code=A-z_09&state=" + S), Kind::signed_in, 200, "A-z_09"},
      {get("/callback?&&state=" + S + "&&code=abc&"), Kind::signed_in, 200, "abc"},
      {get("/callback?iss=x&state=" + S + "&code=abc&session_state=y"), Kind::signed_in, 200,
       "abc"},
      {"GET /callback?state=" + S + "&code=abc", Kind::signed_in, 200, "abc"},  // stream ended
      {get("/callback?state=wrong&state=" + S + "&code=abc"), Kind::signed_in, 200, "abc"},
      {get("/callback?state=" + S + "&code=bad.&code=good"), Kind::signed_in, 200, "good"},

      // The state decides first.
      {get("/callback?code=abc"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&state=wrong&code=abc"), Kind::refused, 400, ""},
      {get("/callback?state&code=abc"), Kind::refused, 400, ""},
      {get("/callback?state=&code=abc"), Kind::refused, 400, ""},
      {get("/callback?state=" + S.substr(0, 31) + "&code=abc"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "x&code=abc"), Kind::refused, 400, ""},
      {get("/callback?state=q2xvc2VkLWxvb3AtdGVzdC1zdGF0ZTAx&code=abc"), Kind::refused, 400, ""},
      {get("/callback?State=" + S + "&code=abc"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "=&code=abc"), Kind::refused, 400, ""},
      {get("/callback?error=access_denied"), Kind::refused, 400, ""},
      // Without a space after the target, the line ending belongs to the last value.
      {"GET /callback?code=abc&state=" + S + "\r\n", Kind::refused, 400, ""},

      // Then the code.
      {get("/callback?state=" + S), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&error=access_denied"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&code="), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&code"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&code=a%2Fb"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&code=a.b"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&code=a+b"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&code=abc#x"), Kind::refused, 400, ""},
      {get("/callback?state=" + S + "&code=good&code=bad."), Kind::refused, 400, ""},
      {"GET /callback?state=" + S + "&code=abc\r\n", Kind::refused, 400, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const RequestVerdict verdict = handle_request_line(row.line, line_state);
    EXPECT_EQ(verdict.kind, row.kind);
    EXPECT_EQ(verdict.status, row.status);
    EXPECT_EQ(verdict.code, row.code);
  }
}

TEST(RequestLine, TitlesAndMessagesOfEachOutcome) {
  const auto missing = handle_request_line(get("/favicon.ico"), line_state);
  EXPECT_EQ(missing.title, "Not found");
  EXPECT_EQ(missing.message, "");

  const auto wrong_state = handle_request_line(get("/callback?state=x&code=abc"), line_state);
  EXPECT_EQ(wrong_state.title, "This sign in did not finish");
  EXPECT_EQ(wrong_state.message,
            "This sign in was not started by this window of Velnor CLI. Start again from the app.");

  const auto no_code = handle_request_line(get("/callback?state=" + S), line_state);
  EXPECT_EQ(no_code.title, "This sign in did not finish");
  EXPECT_EQ(no_code.message, "The browser did not send a sign in code. Start again from the app.");

  const auto signed_in = handle_request_line(get("/callback?state=" + S + "&code=c"), line_state);
  EXPECT_EQ(signed_in.title, "You are signed in");
  EXPECT_EQ(signed_in.message, "Go back to Velnor CLI. You can close this tab.");
}

}  // namespace
}  // namespace desktopauth
