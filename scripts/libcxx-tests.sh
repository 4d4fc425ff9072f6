#!/usr/bin/env bash
# Builds the unit tests with clang 16 and LLVM's libc++ (the C++ library of macOS) and runs them
# once, so that what behaves differently under another C++ library than GNU's shows here
# (cli/tests/libcxx/CMakeLists.txt says which tests and why).
#
# Usage: scripts/libcxx-tests.sh [build folder]   (default build-libcxx)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-libcxx}

command -v clang++-16 >/dev/null || { echo "libcxx-tests: clang++-16 is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -d /usr/lib/llvm-16/include/c++/v1 ] || { echo "libcxx-tests: libc++-16-dev is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -d /usr/src/googletest ] || { echo "libcxx-tests: GoogleTest's sources are missing (googletest)" >&2; exit 1; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CXX=clang++-16 cmake -S cli/tests/libcxx -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target velnor_libcxx_unit_tests
# The keychain's tests talk to a real secret service, as in the other test builds.
bash scripts/with-keychain.sh "$build_dir/velnor_libcxx_unit_tests" --gtest_brief=1
