#pragma once

#include "system/console.hpp"
#include "system/environment.hpp"

#include <string>
#include <string_view>

namespace velnor {

// Diagnostic lines for a person who needs the cause behind a failure message: where requests
// went, through which proxy, what the keychain answered, what libcurl said. Switched on by
// VELNOR_DEBUG set to anything but the empty text or "0"; otherwise it writes nothing at all.
//
// Every line starts with "velnor: debug: " and goes to standard error. Callers never hand it a
// token, key, code, verifier, request or answer body, or a header carrying any of them. What they
// do hand it may quote outside text (libcurl's error text names a certificate as the server wrote
// it), so each line is made one line of printable text here, where no caller can forget it.
// The text as one line of printable characters: every control character, line or paragraph
// separator and bidirectional control written as \u and four hexadecimal digits, and every byte
// that is not part of well-formed UTF-8 as \x and two; everything else is kept as it is.
std::string debug_line_text(std::string_view text);

class DebugLog {
 public:
  // Silent.
  DebugLog() = default;
  DebugLog(const Environment& env, Console& console);

  [[nodiscard]] bool enabled() const { return console_ != nullptr; }
  void line(std::string_view text) const;

 private:
  Console* console_ = nullptr;
};

}  // namespace velnor
