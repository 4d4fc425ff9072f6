#!/usr/bin/env bash
# Installs what is missing, builds velnor and runs every test: once in a plain build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer, plus the fuzz targets, the macOS check, the
# .deb, velnor.exe under Wine and the portable Linux programs (on this machine's Debian 12 and in
# Debian 11 roots). The keychain tests run against a real gnome-keyring on a private session bus
# that this script starts. It ends with a table of where the time went (scripts/stages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stages.sh
source scripts/stages.sh

jobs=$(nproc)
# Compiled objects are cached outside the clone by ccache, keyed by what they were compiled from,
# so that a later run on the same machine rebuilds only what changed. Paths are taken relative to
# the clone, so that clones in other folders share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
}

# Runs CTest in a keychain session of its own. Most tests spend their time waiting for the
# programs they start, so they run two to a core.
run_tests() {
  bash scripts/with-keychain.sh ctest --output-on-failure -j "$((2 * jobs))" "$@" \
    2> >(grep -v 'Failed to set fd limit' >&2)
}

install() {
  bash scripts/install-deps.sh
  if [ -f demo/package.json ]; then
    (cd demo && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

stage "layout: system differences only in platform folders" bash scripts/check-layout.sh
stage "install: Debian and npm packages" install
stage "plain build" build build
stage "plain build: tests" run_tests --test-dir build
stage "macOS: sources a Mac compiles, read with libc++" bash scripts/apple-check.sh
stage "macOS: unit tests built with clang and libc++" bash scripts/libcxx-tests.sh
stage "fuzzing: every target on its fixed inputs" bash scripts/fuzz.sh --ci
stage ".deb: build from the plain build's objects, install, check" bash scripts/package-tests.sh
stage "Windows: cross-build, tests under Wine, zip" bash scripts/windows-tests.sh
stage "portable Linux: x86-64 and aarch64 programs, archives, tests" bash scripts/portable-tests.sh build
stage "portable Linux: the same tests in Debian 11 roots" bash scripts/debian11-tests.sh build
stage "release files: their scripts on hostile and incomplete inputs" bash scripts/release-tests.sh
stage "release files: the x86-64 ones again from a second clone, the same" bash scripts/reproducible-check.sh

if [ "${VELNOR_SKIP_SANITIZERS:-}" != 1 ]; then
  # The sanitizers check the programs themselves: velnor and the two builds of it the tests start,
  # and the in-process tests. The end-to-end and interop tests of the plain build drive those
  # programs, so the test drivers are not compiled a second time; the sanitized programs trust the
  # plain build's test CA, from which those tests issue their servers' certificates.
  sanitized=$PWD/build-sanitize/cli
  targets="velnor velnor_test_roots velnor_no_roots velnor_unit_tests desktopauth_tests \
    desktopauth_portable_socket_tests text_tests" \
    stage "sanitizers: build" build build-sanitize -DVELNOR_SANITIZE=ON \
    -DVELNOR_TEST_CA_FROM="$PWD/build/cli/tests"
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  stage "sanitizers: in-process tests" run_tests --test-dir build-sanitize -L unit
  VELNOR_UNDER_TEST="$sanitized/velnor" VELNOR_UNDER_TEST_SANITIZED=1 \
    VELNOR_TEST_ROOTS_UNDER_TEST="$sanitized/tests/velnor_test_roots" \
    VELNOR_NO_ROOTS_UNDER_TEST="$sanitized/tests/velnor_no_roots" \
    stage "sanitizers: end-to-end and interop tests, sanitized programs" \
    run_tests --test-dir build -L 'e2e|interop'
fi
