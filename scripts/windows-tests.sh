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
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= WINESERVER="$wineserver"
# The server is started first and kept up, so that each of the many starts of velnor.exe below
# does not pay for it. The first start of a program lays out the prefix; its complaint about a
# 32-bit rundll32 is harmless.
"$wineserver" -p
"$wine" cmd /c exit >/dev/null 2>&1 || true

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

# The same end-to-end tests as for the Linux program. Those that cannot run against velnor.exe
# under Wine are left out here, each for the reason the README gives.
not_under_wine=(
  'Completion*'          # shell completion scripts are for bash, zsh and fish
  # The Secret Service locked or stopped in a keychain session of the test's own, a fake or stuck
  # Secret Service, or a session bus that is missing or silent: velnor.exe uses none of them.
  'WithTheKeychain.ALockedKeychain*' 'FaultsWithTheKeychain.AStoppedOrLocked*'
  'FaultsWithAStuckKeychain*' 'FaultsWithASilentBus*' 'Login.AKeychainThat*' 'Login.ABusThat*'
  'ConcurrentRenewal.TheLockFile*'  # the lock file's folder and modes; Windows has a named mutex
  'TerminalOutput*'      # a terminal there is a Unix pseudo-terminal, which Wine does not give
                         # velnor.exe as a Windows console
)
filter="-$(IFS=:; echo "${not_under_wine[*]}")"
echo "== velnor_e2e_tests against velnor.exe under Wine"
VELNOR_UNDER_TEST="$wine $PWD/$dir/cli/velnor.exe" \
  VELNOR_TEST_ROOTS_UNDER_TEST="$PWD/$dir/windows/velnor_test_roots.exe" \
  VELNOR_NO_ROOTS_UNDER_TEST="$PWD/$dir/windows/velnor_no_roots.exe" \
  VELNOR_CREDENTIAL_DUMP="$wine $PWD/$dir/windows/credential_dump.exe" \
  VELNOR_ROOT_STORE="$wine $PWD/$dir/windows/root_store.exe" \
  "$linux_dir/cli/tests/velnor_e2e_tests" --gtest_filter="$filter" --gtest_brief=1 || status=1
exit "$status"
