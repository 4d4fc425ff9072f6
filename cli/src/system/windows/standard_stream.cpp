// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/standard_stream.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>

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

// How many bytes at the end of the text begin a character that is not complete yet.
std::size_t unfinished_tail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t length = 1;
    if ((byte & 0xE0) == 0xC0)
      length = 2;
    else if ((byte & 0xF0) == 0xE0)
      length = 3;
    else if ((byte & 0xF8) == 0xF0)
      length = 4;
    return length > back ? back : 0;
  }
  return 0;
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
        text.substr(0, largest_piece - unfinished_tail(text.substr(0, largest_piece)));
    text.remove_prefix(piece.size());
    // Bytes that are not UTF-8 show as the replacement character, as a terminal shows them.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), nullptr, 0);
    if (units <= 0) return EIO;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(piece.size()), wide.data(),
                        units);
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
  std::string whole = std::move(unfinished_character_) + std::string(text);
  unfinished_character_ = whole.substr(whole.size() - unfinished_tail(whole));
  whole.resize(whole.size() - unfinished_character_.size());
  return write_to_console(handle, whole);
}

}  // namespace velnor
