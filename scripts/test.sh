#!/usr/bin/env bash
# Installs what is missing, builds velnor and runs every test: once in a plain build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer. The keychain tests run against a real
# gnome-keyring on a private session bus that this script starts.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== layout: what differs between systems only in platform folders and cmake/PerSystem.cmake"
bash scripts/check-layout.sh

bash scripts/install-deps.sh
if [ -f demo/package.json ]; then
  (cd demo && npm ci --no-audit --no-fund --loglevel=error)
fi

jobs=$(nproc)
# Compiled objects are cached outside the clone by ccache, keyed by what they were compiled from,
# so that a later run on the same machine rebuilds only what changed. Paths are taken relative to
# the clone, so that clones in other folders share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_tests() {
  local dir=$1
  bash scripts/with-keychain.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2> >(grep -v 'Failed to set fd limit' >&2)
}

echo "== plain build"
build build
run_tests build

echo "== macOS: the sources a Mac compiles, checked for Linux-only calls and read with libc++"
bash scripts/apple-check.sh

echo "== fuzzing: every target on the same inputs each run"
bash scripts/fuzz.sh --runs "${VELNOR_FUZZ_RUNS:-300000}"

echo "== Debian package: build, install, check"
bash scripts/package-tests.sh
echo "== Windows parts: mingw-w64 cross-build, tests under Wine"
bash scripts/windows-tests.sh
echo "== portable Linux programs: x86-64 and aarch64 archives, end-to-end tests (aarch64 under qemu-user)"
bash scripts/portable-tests.sh build

if [ "${VELNOR_SKIP_SANITIZERS:-}" != 1 ]; then
  echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
  build build-sanitize -DVELNOR_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize
fi
