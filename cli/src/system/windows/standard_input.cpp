#include "system/standard_input.hpp"

#include "system/utf16_text.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

namespace velnor {
namespace {

HANDLE input_handle() {
  return ::GetStdHandle(STD_INPUT_HANDLE);
}

// More events than a line of the longest length makes (a key going down and up for each
// character, and a few more): a buffer that holds more is thrown away as a line too long.
constexpr DWORD max_pending_events = 4 * max_typed_line + 64;

// Whether the console's input buffer holds an Enter key, so that a read of one line returns at once
// instead of waiting for the person. Unknown answers count as no.
bool holds_a_whole_line(HANDLE console, DWORD pending) {
  std::vector<INPUT_RECORD> events(pending);
  DWORD peeked = 0;
  if (!::PeekConsoleInputW(console, events.data(), pending, &peeked)) return false;
  return std::any_of(events.begin(), events.begin() + peeked, [](const INPUT_RECORD& event) {
    return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
           event.Event.KeyEvent.uChar.UnicodeChar == L'\r';
  });
}

}  // namespace

// Only a console in its usual line mode: a line is then read whole once its Enter has come.
bool StandardInput::is_terminal() const {
  DWORD mode = 0;
  return ::GetConsoleMode(input_handle(), &mode) != 0 && (mode & ENABLE_LINE_INPUT) != 0;
}

void StandardInput::discard_unread() {
  if (is_terminal()) ::FlushConsoleInputBuffer(input_handle());
}

std::optional<TypedLine> StandardInput::wait_for_line(std::chrono::milliseconds wait) {
  if (auto line = lines_.take()) return line;
  const auto end = std::chrono::steady_clock::now() + wait;
  const auto sleep_out = [&end] { std::this_thread::sleep_until(end); };
  const HANDLE console = input_handle();
  if (ended_) {
    sleep_out();
    return std::nullopt;
  }
  // The handle is signalled while any event waits in the buffer: keys, but also the mouse, focus
  // and size changes. Only a buffer with a whole line in it is read, in the console's line mode,
  // which echoes the keys and handles editing as every console program does.
  const DWORD result = ::WaitForSingleObject(console, static_cast<DWORD>(wait.count()));
  if (result == WAIT_TIMEOUT) return std::nullopt;
  DWORD pending = 0;
  if (result != WAIT_OBJECT_0 || !::GetNumberOfConsoleInputEvents(console, &pending)) {
    ended_ = true;
    sleep_out();
    return std::nullopt;
  }
  if (pending > max_pending_events) {
    ::FlushConsoleInputBuffer(console);
    return TypedLine{{}, true};
  }
  if (!holds_a_whole_line(console, pending)) {
    sleep_out();
    return std::nullopt;
  }
  std::array<wchar_t, 1024> buffer{};
  while (true) {
    DWORD got = 0;
    if (!::ReadConsoleW(console, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        got == 0) {
      ended_ = true;
      carry_.console_line.clear();
      return std::nullopt;
    }
    const std::u16string_view piece(reinterpret_cast<const char16_t*>(buffer.data()), got);
    const auto feed = piece.find(u'\n');
    // Beyond the limit only the line's end is looked for; TypedLines then finds it too long.
    if (carry_.console_line.size() <= max_typed_line)
      carry_.console_line.append(piece.substr(0, feed));
    if (feed != std::u16string_view::npos) break;
  }
  lines_.add(utf16_to_utf8_keeping_lone_surrogates(carry_.console_line) + "\n");
  carry_.console_line.clear();
  return lines_.take();
}

}  // namespace velnor
