// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/browser_launcher.hpp"
#include "system/utf16_text.hpp"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <cwctype>
#include <memory>
#include <optional>

namespace velnor {
namespace {

std::optional<std::wstring> wide(std::string_view utf8) {
  const auto units = utf8_to_utf16(utf8);
  if (!units) return std::nullopt;
  return std::wstring(units->begin(), units->end());
}

// One word as the C runtime's command-line parser reads it back: in quotes, with each quote
// escaped and the backslashes before a quote (or before the closing one) doubled.
void append_quoted(std::wstring& line, std::wstring_view word) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

bool starts_with_key(const wchar_t* entry) {
  constexpr std::wstring_view key = L"VELNOR_KEY=";
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Windows' variable names do not heed case.
    if (entry[i] == L'\0' || std::towupper(entry[i]) != key[i]) return false;
  }
  return true;
}

struct EnvironmentStringsDeleter {
  void operator()(wchar_t* strings) const { FreeEnvironmentStringsW(strings); }
};

// Our environment without the key, as the block CreateProcessW takes: a sign-in has no use for
// it, and the browser has no business holding it.
std::wstring environment_without_key() {
  const std::unique_ptr<wchar_t, EnvironmentStringsDeleter> strings(GetEnvironmentStringsW());
  std::wstring block;
  if (strings) {
    for (const wchar_t* entry = strings.get(); *entry != L'\0'; entry += wcslen(entry) + 1) {
      if (!starts_with_key(entry)) block.append(entry, wcslen(entry) + 1);
    }
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

void start_program(const std::vector<std::string>& words) {
  std::wstring line;
  for (const auto& word : words) {
    const auto wide_word = wide(word);
    if (!wide_word) return;
    if (!line.empty()) line += L' ';
    append_quoted(line, *wide_word);
  }
  std::wstring environment = environment_without_key();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  // No handle of ours is inherited (not the callback socket, not a connection to the service) and
  // no console is shared, so a Ctrl-C meant for velnor does not reach the browser.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                     CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                     environment.data(), nullptr, &startup, &started)) {
    const std::unique_ptr<void, HandleCloser> process(started.hProcess);
    const std::unique_ptr<void, HandleCloser> thread(started.hThread);
  }
}

// The shell may hand the address to a handler that lives in COM.
class ComApartment {
 public:
  ComApartment()
      : initialised_(
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~ComApartment() {
    if (initialised_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

void open_with_shell(std::string_view address) {
  // The shell opens files and programs as readily as web addresses: only a web address goes there.
  if (!address.starts_with("https://") && !address.starts_with("http://")) return;
  const auto wide_address = wide(address);
  if (!wide_address) return;
  const ComApartment apartment;
  ShellExecuteW(nullptr, L"open", wide_address->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

void SystemBrowserLauncher::open(std::string_view address) {
  const std::vector<std::string> words = browser_command(env_, address);
  // Windows has no opener program: the shell gives the address to the person's browser.
  if (words.front().empty()) {
    open_with_shell(address);
  } else {
    start_program(words);
  }
}

}  // namespace velnor
