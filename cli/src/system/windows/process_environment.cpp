// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/environment.hpp"
#include "system/utf16_text.hpp"

#include <windows.h>

namespace velnor {

// Read through the wide interface: the narrow one gives the values in the code page of the day,
// where text beyond it is lost.
std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  std::wstring wide_name;
  for (const char c : name) {
    // Every name velnor reads is ASCII; any other byte cannot name a variable it knows.
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return std::nullopt;
    wide_name += static_cast<wchar_t>(c);
  }
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // the size it needs, with its terminating zero
  }
  return utf16_to_utf8_keeping_lone_surrogates(std::u16string(value.begin(), value.end()));
}

}  // namespace velnor
