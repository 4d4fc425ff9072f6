#!/usr/bin/env bash
# Cross-builds the Windows parts with mingw-w64 and runs their tests under Wine, in a fresh Wine
# prefix of their own that is removed afterwards. No display is needed.
# Usage: scripts/windows-tests.sh [BUILD_FOLDER]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}

cmake -S windows -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
# Debian's wine64 keeps its server off PATH.
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver64)
prefix=$(mktemp -d)
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
# No Mono or Gecko installers, no debug chatter, and no display: the tests are console programs.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# The first start lays out the prefix; its complaint about a 32-bit rundll32 is harmless.
"$wine" cmd /c exit >/dev/null 2>&1 || true

status=0
for test in "$dir"/*_tests.exe; do
  echo "== $(basename "$test") under Wine"
  "$wine" "$test" || status=1
done
exit "$status"
