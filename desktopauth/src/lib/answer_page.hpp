#pragma once

#include <string>
#include <string_view>

namespace desktopauth {

// The HTML page the browser is answered with. Title and message go in as they are: they are always
// the listener's own fixed texts, never anything taken from the request.
std::string render_page(std::string_view title, std::string_view message);

// One whole HTTP/1.1 answer: status line, the fixed headers with the body's length in bytes, and
// the page. The status is 200, 400 or 404.
std::string http_answer(int status, std::string_view title, std::string_view message);

}  // namespace desktopauth
