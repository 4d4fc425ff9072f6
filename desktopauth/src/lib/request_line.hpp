#pragma once

#include <string>
#include <string_view>

namespace desktopauth {

// What one request line to the callback leads to: the answer to write, and whether the wait goes
// on, ends with the code, or ends with a failure whose text is the answer's message.
struct RequestVerdict {
  enum class Kind { keep_waiting, signed_in, refused };
  Kind kind = Kind::keep_waiting;
  int status = 404;
  std::string_view title;
  std::string_view message;
  std::string code;  // only for signed_in
};

// Judges the request line (its line ending included, when one came) against the state this
// sign-in expects. Only a GET of "/callback?..." is looked at; anything else is a 404 and the wait
// goes on.
RequestVerdict handle_request_line(std::string_view line, std::string_view expected_state);

inline constexpr std::string_view not_found_title = "Not found";
inline constexpr std::string_view unfinished_title = "This sign in did not finish";
inline constexpr std::string_view signed_in_title = "You are signed in";
inline constexpr std::string_view wrong_state_message =
    "This sign in was not started by this window of Velnor CLI. Start again from the app.";
inline constexpr std::string_view missing_code_message =
    "The browser did not send a sign in code. Start again from the app.";
inline constexpr std::string_view signed_in_message =
    "Go back to Velnor CLI. You can close this tab.";

}  // namespace desktopauth
