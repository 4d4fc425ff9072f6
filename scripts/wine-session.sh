# shellcheck shell=bash
# Sourced (not run) by the scripts that start Windows programs under Wine: a fresh Wine prefix of
# their own (removed when the sourcing script exits), no display, no Mono or Gecko installers, and
# one Wine server kept up so that each of the many starts of a program does not pay for it.
# Sets `wine` and `wineserver`, exports WINEPREFIX and the rest, and sets an EXIT trap
# (wine_session_end) that stops the server and removes the prefix; a script that needs its own
# EXIT trap calls wine_session_end from it.
# WINEDEBUG is taken from the caller when set (e.g. WINEDEBUG=+seh to see every exception), else
# only Wine's error lines are on: Wine ends a start that fails early (memory it could not map, say)
# with status 1 and, with its lines off, no word at all. Left out are the two lines every TLS start
# writes because the machine has no NTLM helper, which velnor never uses.
# The Windows end-to-end run is here too (wine_e2e_run), so that scripts/windows-tests.sh and
# scripts/repeat-tests.sh run the same tests against velnor.exe in the same way.

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
# Debian's wine64 keeps its server off PATH.
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver64)
wine_prefix=$(mktemp -d)
wine_session_end() {
  WINEPREFIX="$wine_prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$wine_prefix"
}
trap wine_session_end EXIT
export WINEPREFIX="$wine_prefix" WINEDEBUG="${WINEDEBUG:-err+all,err-winediag,err-ntlm}" WINEDLLOVERRIDES="mscoree,mshtml=" \
  DISPLAY='' WINESERVER="$wineserver"
# The server is started first and kept up. The first start of a program lays out the prefix; its
# complaint about a 32-bit rundll32 is harmless.
"$wineserver" -p
"$wine" cmd /c exit >/dev/null 2>&1 || true

# The end-to-end tests that cannot run against velnor.exe under Wine, each for the reason the
# README gives.
wine_e2e_excluded=(
  'Completion*'          # shell completion scripts are for bash, zsh and fish
  # The Secret Service locked or stopped in a keychain session of the test's own, a fake or stuck
  # Secret Service, or a session bus that is missing or silent: velnor.exe uses none of them.
  'WithTheKeychain.ALockedKeychain*' 'FaultsWithTheKeychain.AStoppedOrLocked*'
  'FaultsWithAStuckKeychain*' 'FaultsWithASilentBus*' 'Login.AKeychainThat*'
  'Login.ALogoutTheKeychainWouldAsk*'
  'ConcurrentRenewal.TheLockFile*'  # the lock file's folder and modes; Windows has a named mutex
  'TerminalOutput*'      # a terminal there is a Unix pseudo-terminal, which Wine does not give
                         # velnor.exe as a Windows console
  'LoginFromTerminal*'   # the same: a pasted address is read from a console, which Wine does
                         # not make of a pseudo-terminal
)

# Runs the Linux end-to-end tests against the Windows programs.
# Usage: wine_e2e_run LINUX_BUILD WINDOWS_BUILD [GTEST_FILTER] [MORE_GTEST_ARGS...]
# The filter (gtest's form) narrows the run; the excluded tests above stay out whatever it says.
# The test runner takes Wine's own lines out of what the programs write and keeps them, with every
# start that failed without a word, in the file VELNOR_WINE_LOG names; without one, they are shown
# after the run.
wine_e2e_run() {
  if [ -z "${VELNOR_WINE_LOG:-}" ]; then
    local status=0
    VELNOR_WINE_LOG="$wine_prefix.log" wine_e2e_run "$@" || status=$?
    if [ -s "$wine_prefix.log" ]; then
      echo "== Wine's own lines, and the starts that failed without a word, in that run:" >&2
      cat "$wine_prefix.log" >&2
    fi
    rm -f "$wine_prefix.log"
    return "$status"
  fi
  local linux_dir=$1 windows_dir=$2 wanted=${3:-*}
  shift $(($# < 3 ? $# : 3))
  local excluded joint=-
  excluded=$(IFS=:; echo "${wine_e2e_excluded[*]}")
  # A filter with exclusions of its own gets these added to them.
  if [[ $wanted == *-* ]]; then joint=:; fi
  local programs
  programs=$(cd "$windows_dir" && pwd)
  VELNOR_UNDER_TEST="$wine $programs/cli/velnor.exe" \
    VELNOR_TEST_ROOTS_UNDER_TEST="$programs/windows/velnor_test_roots.exe" \
    VELNOR_NO_ROOTS_UNDER_TEST="$programs/windows/velnor_no_roots.exe" \
    VELNOR_CREDENTIAL_DUMP="$wine $programs/windows/credential_dump.exe" \
    VELNOR_ROOT_STORE="$wine $programs/windows/root_store.exe" \
    "$linux_dir/cli/tests/velnor_e2e_tests" --gtest_filter="$wanted$joint$excluded" "$@"
}
