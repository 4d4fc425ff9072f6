// Compiled only for Windows: the build adds this folder on that system alone.
#include "system/standard_descriptors.hpp"

#include <windows.h>

#include <initializer_list>

namespace velnor {

// Windows gives sockets and files handles of their own, never the number of a standard stream, so
// a stream the program was started without is simply missing (no handle), and writing the output
// fails. What could still go wrong is a standard handle that names nothing open in this process:
// the next file or socket opened may be given that very value. Such a handle is dropped, so that
// the stream counts as missing.
bool fill_closed_standard_streams() {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    SetLastError(NO_ERROR);
    if (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE) {
      if (!SetStdHandle(which, nullptr)) return false;
    }
  }
  return true;
}

void let_closed_pipes_fail_writes() {}

}  // namespace velnor
