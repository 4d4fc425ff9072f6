/*
 * Builds a complete answer for the browser as one string. http_answer renders the page first,
 * since the headers must state its size, and then joins status line, headers and body.
 */
#include "lib/answer_page.hpp"

namespace desktopauth {
namespace {

std::string_view status_text(int status) {
  switch (status) {
    case 200:
      return "200 OK";
    case 400:
      return "400 Bad Request";
    // Every status other than 200 and 400 is sent as 404, so a new one needs its own case here.
    default:
      return "404 Not Found";
  }
}

}  // namespace

std::string render_page(std::string_view title, std::string_view message) {
  std::string page = "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>";
  page += title;
  page +=
      "</title><body style=\"font-family:system-ui,sans-serif;background:#f8fafc;color:#0f172a;"
      "display:flex;align-items:center;justify-content:center;min-height:90vh\"><main "
      "style=\"background:#fff;border:1px solid #e2e8f0;border-radius:8px;padding:32px;max-width:"
      "420px\"><h1 style=\"font-size:20px;margin:0 0 8px\">";
  page += title;
  page += "</h1><p style=\"margin:0;color:#475569\">";
  page += message;
  page += "</p></main></body></html>";
  return page;
}

std::string http_answer(int status, std::string_view title, std::string_view message) {
  const std::string body = render_page(title, message);
  std::string answer = "HTTP/1.1 ";
  answer += status_text(status);
  answer +=
      "\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Cache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Connection: close\r\n"
      "Content-Length: ";
  // size() counts bytes, as Content-Length requires: an "é" in the UTF-8 page adds two.
  answer += std::to_string(body.size());
  // The empty line ends the headers; what follows is the body.
  answer += "\r\n\r\n";
  answer += body;
  return answer;
}

}  // namespace desktopauth
