// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/standard_stream.hpp"

#include "system/windows/wide_text.hpp"
#include "text/utf8.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace velnor {
namespace {

// Longest piece handed to one call: well within what a DWORD counts.
constexpr std::size_t largest_piece = 1 << 20;

int error_of_last_write() {
  const DWORD error = GetLastError();
  // A reader that went away, as EPIPE says on the other systems.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED) {
    return EPIPE;
  }
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return ENOSPC;
  return EIO;
}

int write_bytes(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const auto piece = static_cast<DWORD>(std::min(text.size(), largest_piece));
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), piece, &written, nullptr)) return error_of_last_write();
    text.remove_prefix(written);
  }
  return 0;
}

int write_to_console(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const std::string_view piece =
        text.substr(0, largest_piece - utf8::unfinished_tail(text.substr(0, largest_piece)));
    text.remove_prefix(piece.size());
    // Bytes that are not UTF-8 show as the replacement character, one for each, as a terminal
    // shows them.
    const std::wstring wide = utf8_to_wide_replacing_invalid(piece);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
          written == 0) {
        return EIO;
      }
      rest.remove_prefix(written);
    }
  }
  return 0;
}

HANDLE handle_of(StandardStream::Which which) {
  return GetStdHandle(which == StandardStream::Which::output ? STD_OUTPUT_HANDLE
                                                             : STD_ERROR_HANDLE);
}

}  // namespace

bool StandardStream::is_terminal() const {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(which_), &mode) != 0;
}

int StandardStream::write(std::string_view text) {
  const HANDLE handle = handle_of(which_);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return EBADF;
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return write_bytes(handle, text);

  // A character cut between two pieces of output is written whole, with the later piece.
  std::string whole = std::move(carry_.unfinished_character) + std::string(text);
  carry_.unfinished_character = whole.substr(whole.size() - utf8::unfinished_tail(whole));
  whole.resize(whole.size() - carry_.unfinished_character.size());
  return write_to_console(handle, whole);
}

}  // namespace velnor
