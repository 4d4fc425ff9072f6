// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/input_files.hpp"

#include <windows.h>

namespace velnor {

// The bytes as they come, through the handle itself: the C runtime's text mode would turn CR LF
// into LF and stop at a Ctrl-Z.
std::expected<std::string, InputReadFailure> read_standard_input_bytes(std::size_t max_bytes) {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::string();
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &count, nullptr)) {
      const DWORD error = GetLastError();
      // The writer's end of a pipe closed: the end of the input.
      if (error == ERROR_BROKEN_PIPE) return content;
      return std::unexpected(InputReadFailure{InputReadFailure::Kind::unreadable,
                                              "Windows error " + std::to_string(error)});
    }
    if (count == 0) return content;
    if (content.size() + count > max_bytes) {
      return std::unexpected(InputReadFailure{InputReadFailure::Kind::too_large, {}});
    }
    content.append(buffer, count);
  }
}

}  // namespace velnor
