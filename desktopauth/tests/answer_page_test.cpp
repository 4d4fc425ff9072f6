/*
 * Pins down the answer page byte for byte, and the HTTP answer around it. One page is written out
 * in full and serves both the page test and the 200 answer; the other cases check what varies: an
 * empty message, the status line and the length of non-ASCII text. A change to the markup or to
 * the order of the headers has to be repeated here.
 */
#include "lib/answer_page.hpp"

#include <gtest/gtest.h>

namespace desktopauth {
namespace {

const std::string signed_in_page =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>You are signed in</title>"
    "<body style=\"font-family:system-ui,sans-serif;background:#f8fafc;color:#0f172a;display:flex;"
    "align-items:center;justify-content:center;min-height:90vh\"><main style=\"background:#fff;"
    "border:1px solid #e2e8f0;border-radius:8px;padding:32px;max-width:420px\"><h1 "
    "style=\"font-size:20px;margin:0 0 8px\">You are signed in</h1><p style=\"margin:0;"
    "color:#475569\">Go back to Velnor CLI. You can close this tab.</p></main></body></html>";

TEST(AnswerPage, IsTheFixedPageWithTitleAndMessage) {
  EXPECT_EQ(render_page("You are signed in", "Go back to Velnor CLI. You can close this tab."),
            signed_in_page);
  // An empty message keeps its paragraph, with nothing inside.
  const std::string empty = render_page("Not found", "");
  EXPECT_NE(empty.find("<title>Not found</title>"), std::string::npos);
  EXPECT_NE(empty.find("<p style=\"margin:0;color:#475569\"></p>"), std::string::npos);
  EXPECT_EQ(empty.find('\n'), std::string::npos);
}

TEST(AnswerPage, HttpAnswerHasTheStatusLineAndFiveHeadersInOrder) {
  const std::string headers =
      "Content-Type: text/html; charset=utf-8\r\n"
      "Cache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Connection: close\r\n";
  EXPECT_EQ(http_answer(200, "You are signed in", "Go back to Velnor CLI. You can close this tab."),
            "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " +
                std::to_string(signed_in_page.size()) + "\r\n\r\n" + signed_in_page);

  // For 400 and 404 the comparison stops before the length's value; the 200 case covers the rest.
  const std::string bad = http_answer(400, "T", "M");
  EXPECT_TRUE(bad.starts_with("HTTP/1.1 400 Bad Request\r\n" + headers + "Content-Length: "));
  const std::string missing = http_answer(404, "Not found", "");
  EXPECT_TRUE(missing.starts_with("HTTP/1.1 404 Not Found\r\n" + headers + "Content-Length: "));
}

TEST(AnswerPage, ContentLengthCountsBytes) {
  // "é" is two bytes and "€" three: the length is of the bytes, not of the characters.
  const std::string body = render_page("\xc3\xa9", "\xe2\x82\xac");
  const std::string answer = http_answer(400, "\xc3\xa9", "\xe2\x82\xac");
  const auto split = answer.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  // Skips the CR LF CR LF that ends the headers; the body must be all that follows.
  EXPECT_EQ(answer.substr(split + 4), body);
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos);
  // The title stands twice in the page, in the title element and the heading, and the message
  // once: 2 * 2 + 3 = 7 bytes more than the empty page.
  EXPECT_EQ(body.size(), render_page("", "").size() + 2 * 2 + 3);
}

}  // namespace
}  // namespace desktopauth
