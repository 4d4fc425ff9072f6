#!/usr/bin/env bash
# Cross-builds velnor.exe and the Windows tests with mingw-w64, runs them under Wine in a fresh
# prefix of their own (removed afterwards; no display needed), runs the Linux end-to-end tests a
# second time against velnor.exe, and makes the zip.
# Usage: scripts/windows-tests.sh [LINUX_BUILD_FOLDER] [WINDOWS_BUILD_FOLDER]
#   (defaults build and build-windows; the Linux folder must hold the built velnor_e2e_tests)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_dir=${1:-build}
dir=${2:-build-windows}

deps=$(bash scripts/windows-deps.sh)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The test CA of the Linux test build goes into the Windows test programs too: the tests issue
# their servers' certificates from it.
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=windows/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DVELNOR_WINDOWS_DEPS="$deps" -DVELNOR_TEST_CA_PEM="$PWD/$linux_dir/cli/tests/test-ca.pem" \
  "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
(cd "$dir" && cpack -G ZIP >/dev/null && echo "== made $(ls "$PWD"/velnor-*-windows-x64.zip)")

# Nothing but Windows' own DLLs: the program must run from the zip alone.
imports=$(x86_64-w64-mingw32-objdump -p "$dir/cli/velnor.exe" | awk '/DLL Name:/ { print $3 }')
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | advapi32.dll | crypt32.dll | shell32.dll | ws2_32.dll | bcrypt.dll | msvcrt.dll | ole32.dll | secur32.dll) ;;
    *) echo "velnor.exe imports $dll, which is not part of Windows" >&2; exit 1 ;;
  esac
done

# shellcheck source=scripts/wine-session.sh
source scripts/wine-session.sh

status=0
# The zip as a user gets it: unpacked elsewhere, velnor.exe runs from it alone, and the licences of
# what is linked into it are there.
unpacked=$(mktemp -d)
unzip -q "$dir"/velnor-*-windows-x64.zip -d "$unpacked"
for file in velnor.exe README.md licences/curl.txt licences/zlib.txt licences/utf8proc.txt; do
  [ -s "$unpacked/$file" ] || { echo "the zip lacks $file" >&2; status=1; }
done
expected_version="velnor $(sed -n 's/.*product_version = "\(.*\)".*/\1/p' cli/src/system/product.hpp)"
shown_version=$("$wine" "$unpacked/velnor.exe" --version)
if [ "$shown_version" != "$expected_version" ]; then
  echo "velnor.exe from the zip says '$shown_version', not '$expected_version'" >&2
  status=1
fi
rm -rf "$unpacked"

for test in "$dir"/windows/*_tests.exe; do
  echo "== $(basename "$test") under Wine"
  "$wine" "$test" || status=1
done

# The same end-to-end tests as for the Linux program, but those that cannot run against velnor.exe
# under Wine (scripts/wine-session.sh names them and why).
echo "== velnor_e2e_tests against velnor.exe under Wine"
wine_e2e_run "$linux_dir" "$dir" '*' --gtest_brief=1 || status=1
exit "$status"
