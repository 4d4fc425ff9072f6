// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/command_line.hpp"

#include "system/utf16_text.hpp"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <memory>

namespace velnor {
namespace {

struct LocalFreer {
  void operator()(wchar_t** words) const { LocalFree(words); }
};

}  // namespace

std::vector<std::string> command_line_words(int /*argc*/, char** /*argv*/) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreer> words(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> utf8_words;
  if (!words) return utf8_words;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view word(words.get()[i]);
    utf8_words.push_back(
        utf16_to_utf8_keeping_lone_surrogates(std::u16string(word.begin(), word.end())));
  }
  return utf8_words;
}

}  // namespace velnor
