// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/browser_launcher.hpp"
#include "system/utf16_text.hpp"
#include "system/windows/owned_handle.hpp"
#include "system/windows/wide_text.hpp"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>
#include <memory>
#include <optional>

namespace velnor {
namespace {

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

struct EnvironmentStringsDeleter {
  void operator()(wchar_t* strings) const { FreeEnvironmentStringsW(strings); }
};

// The environment entries as the block CreateProcessW takes.
std::wstring environment_block(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const auto& entry : environment) {
    if (const auto wide_entry = utf8_to_wide(entry)) {
      block.append(*wide_entry);
      block += L'\0';
    }
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace

void start_browser(const std::vector<std::string>& words,
                   const std::vector<std::string>& environment) {
  std::wstring line;
  for (const auto& word : words) {
    const auto wide_word = utf8_to_wide(word);
    if (!wide_word) return;
    if (!line.empty()) line += L' ';
    append_quoted(line, *wide_word);
  }
  std::wstring block = environment_block(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  // No handle of ours is inherited (not the callback socket, not a connection to the service) and
  // no console is shared, so a Ctrl-C meant for velnor does not reach the browser.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                     CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                     block.data(), nullptr, &startup, &started)) {
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
  }
}

namespace {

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

}  // namespace

void open_with_shell(std::string_view address) {
  // The shell opens files and programs as readily as web addresses: only a web address goes there.
  if (!address.starts_with("https://") && !address.starts_with("http://")) return;
  const auto wide_address = utf8_to_wide(address);
  if (!wide_address) return;
  const ComApartment apartment;
  ShellExecuteW(nullptr, L"open", wide_address->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::vector<std::string> process_environment_entries() {
  const std::unique_ptr<wchar_t, EnvironmentStringsDeleter> strings(GetEnvironmentStringsW());
  std::vector<std::string> entries;
  if (!strings) return entries;
  for (const wchar_t* entry = strings.get(); *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring_view units(entry);
    // An entry that is not well-formed UTF-16 could not be written back as it was: it is left out.
    if (auto text = utf16_to_utf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()))) {
      entries.push_back(std::move(*text));
    }
  }
  return entries;
}

// Windows' variable names do not heed case.
bool names_heed_case() {
  return false;
}

}  // namespace velnor
