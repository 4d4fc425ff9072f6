#!/usr/bin/env bash
# Keeps the layout's one rule true: what differs between systems lives in the platform folders
# (posix/, linux/, macos/, windows/, openssl/: named for the platform whose interface their files
# call) and in cmake/PerSystem.cmake, never in a shared file. Fails, naming each place, when
#   - a source file outside a platform folder tests which system it is built for, or
#   - a CMake file other than the allowed ones below chooses by system.
# Cheap: two greps over the tree. Usage: scripts/check-layout.sh
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
platform_folders='/(posix|linux|macos|windows|openssl)/'

# Sources: the program's own folders. A file of a platform folder is compiled for that platform
# alone, so it needs no test either; this search only looks outside them.
source_hits=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' \
  '\b(_WIN32|_WIN64|__APPLE__|__MACH__|__linux__|__linux|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__|__FreeBSD__|__unix__)\b' \
  cli/src desktopauth/src text/src handle/src cli/build_tools | grep -vE "^[^:]*${platform_folders}" || true)
if [ -n "$source_hits" ]; then
  echo "check-layout: a shared source tests for a system; move that part into a platform folder" >&2
  echo "$source_hits" >&2
  status=1
fi

# Tests, fuzz targets and the benchmark: the same rule, with their platform folders (cli/tests/posix,
# cli/tests/windows, desktopauth/tests/posix). Two shared test files may still test for a system,
# each for a reason of its own:
#   cli/tests/unit/json_document_test.cpp        measures the address space through /proc, which
#                                                only Linux has, in one test among many shared ones;
#   desktopauth/tests/support/listener_client.cpp  the test client's socket headers, Winsock's or
#                                                POSIX's, around calls that are the same in both.
test_exceptions='^(cli/tests/unit/json_document_test\.cpp|desktopauth/tests/support/listener_client\.cpp):'
test_hits=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' \
  '\b(_WIN32|_WIN64|__APPLE__|__MACH__|__linux__|__linux|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__|__FreeBSD__|__unix__)\b' \
  cli/tests desktopauth/tests text/tests fuzz bench | grep -vE "^[^:]*${platform_folders}" |
  grep -vE "$test_exceptions" || true)
if [ -n "$test_hits" ]; then
  echo "check-layout: a shared test tests for a system; move that part into a platform folder" >&2
  echo "$test_hits" >&2
  status=1
fi

# CMake: the one place that chooses per system is cmake/PerSystem.cmake. Besides it:
#   CMakeLists.txt              finds the packages every system needs, each where that system keeps
#                               them (Homebrew, the Windows static builds), and picks which tests
#                               and which package a system gets: finding and packaging, not sources;
#   */tests/CMakeLists.txt      tests may run only where what they exercise exists;
#   windows/mingw-w64.cmake, apple/darwin-check.cmake, cmake/aarch64-linux-gnu.cmake
#                               toolchain files, which name the system being built for.
cmake_hits=$(grep -rnE --include='CMakeLists.txt' --include='*.cmake' \
  '\b(WIN32|APPLE|UNIX|MSVC|MINGW|CYGWIN|CMAKE_SYSTEM_NAME|CMAKE_HOST_WIN32|CMAKE_HOST_APPLE|CMAKE_HOST_UNIX|CMAKE_HOST_SYSTEM_NAME)\b' \
  --exclude-dir=build --exclude-dir='build-*' --exclude-dir=.git --exclude-dir=node_modules . |
  grep -vE '^\./(cmake/PerSystem\.cmake|CMakeLists\.txt|[^:]*/tests/CMakeLists\.txt|windows/mingw-w64\.cmake|apple/darwin-check\.cmake|cmake/aarch64-linux-gnu\.cmake):' || true)
if [ -n "$cmake_hits" ]; then
  echo "check-layout: a CMake file chooses by system; such choices belong in cmake/PerSystem.cmake" >&2
  echo "$cmake_hits" >&2
  status=1
fi

exit $status
