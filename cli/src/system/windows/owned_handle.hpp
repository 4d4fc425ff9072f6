#pragma once

#include "handle/owned.hpp"

#include <windows.h>

namespace velnor {

// The one closer of Windows' kernel handles (a process, a thread, a mutex): a null handle holds
// nothing, which is what the calls that make them give when they fail.
struct WindowsHandleTraits {
  using Native = HANDLE;
  static constexpr HANDLE invalid = nullptr;
  static void close(HANDLE handle) { CloseHandle(handle); }
};
using OwnedHandle = handle::Owned<WindowsHandleTraits>;

}  // namespace velnor
