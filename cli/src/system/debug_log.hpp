#pragma once

#include "system/console.hpp"
#include "system/environment.hpp"

#include <string_view>

namespace velnor {

// Diagnostic lines for a person who needs the cause behind a failure message: where requests
// went, through which proxy, what the keychain answered, what libcurl said. Switched on by
// VELNOR_DEBUG set to anything but the empty text or "0"; otherwise it writes nothing at all.
//
// Every line starts with "velnor: debug: " and goes to standard error. Callers never hand it a
// token, key, code, verifier, request or answer body, or a header carrying any of them.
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
