#!/usr/bin/env bash
# Runs the Linux end-to-end tests against each portable program inside a Debian 11 root (glibc
# 2.31, the oldest C library the programs are tested on; scripts/debian11-root.sh builds the roots
# from Debian's archive): the x86-64 program natively, the aarch64 one under qemu-user, each
# through the root's own loader (scripts/debian11-launch.sh). The root holds Debian 11's libsecret,
# so the keychain tests run too: the program loads the root's libsecret, which talks to the test's
# gnome-keyring over the session bus. Before the tests, a check that the program starts there on
# the root's glibc 2.31, which ends the run with the loader's own words when the program needs a
# newer C library. Each run is split into shards side by side (scripts/shards.sh). scripts/test.sh
# runs it as a stage of its own, after scripts/portable-tests.sh.
# Usage: scripts/debian11-tests.sh [LINUX_BUILD_FOLDER] [x86_64|aarch64 ...]
#   (default build; the Linux folder must hold the built velnor_e2e_tests, and build-portable-<arch>
#   the portable programs that scripts/portable-tests.sh builds)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_dir=${1:-build}
shift $(($# > 0 ? 1 : 0))
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86_64 aarch64)
tests=$linux_dir/cli/tests/velnor_e2e_tests
[ -x "$tests" ] || { echo "debian11-tests: build $tests first" >&2; exit 1; }
# shellcheck source=scripts/cache-report.sh
source scripts/cache-report.sh
# shellcheck source=scripts/debian11-launch.sh
source scripts/debian11-launch.sh

# The end-to-end tests that cannot run inside the root, on both architectures.
debian11_e2e_excluded=(
  # The shells start the completion scripts' `velnor` by name from PATH, not through the root's
  # loader: they would run it on this machine's C library, as the x86-64 program's Debian 12 run
  # already does.
  'Completion*'
)

status=0
for arch in "${architectures[@]}"; do
  dir=$(realpath "build-portable-$arch")
  root=$(cached_folder "Debian 11 $arch root" bash scripts/debian11-root.sh "$arch")
  echo "== velnor_e2e_tests against the portable $arch program in a Debian 11 root ($root)"
  if ! debian11_check "$arch" "$root" "$dir/cli/velnor"; then
    status=1
    continue
  fi
  start_words=$(debian11_launcher "$arch" "$root")
  excluded=$(IFS=:; echo "${debian11_e2e_excluded[*]}")
  bash scripts/with-keychain.sh env VELNOR_UNDER_TEST="$start_words $dir/cli/velnor" \
    VELNOR_TEST_ROOTS_UNDER_TEST="$dir/velnor_test_roots" VELNOR_NO_ROOTS_UNDER_TEST="$dir/velnor_no_roots" \
    bash -c 'source scripts/shards.sh && run_in_shards "$@"' shards "$tests" --gtest_filter="*-$excluded" \
    --gtest_brief=1 || status=1
done
exit "$status"
