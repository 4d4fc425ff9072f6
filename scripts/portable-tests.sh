#!/usr/bin/env bash
# Builds the portable Linux programs and their archives (scripts/linux-release.sh), then runs the
# Linux end-to-end tests against each: the x86-64 program runs all of them, the keychain's
# included; the aarch64 one runs under qemu-user those that can run there (listed below, each with
# its reason). Each run is split into shards side by side (scripts/shards.sh).
# Usage: scripts/portable-tests.sh [LINUX_BUILD_FOLDER] [x86_64|aarch64 ...]
#   (default build; the Linux folder must hold the built velnor_e2e_tests and its test CA)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_dir=${1:-build}
shift $(($# > 0 ? 1 : 0))
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(x86_64 aarch64)
tests=$linux_dir/cli/tests/velnor_e2e_tests
[ -x "$tests" ] || { echo "portable-tests: build $tests first" >&2; exit 1; }

# The test CA of the Linux test build goes into the portable test programs too: the tests issue
# their servers' certificates from it.
VELNOR_TEST_CA_PEM=$(realpath "$linux_dir/cli/tests/test-ca.pem") bash scripts/linux-release.sh "${architectures[@]}"

# The end-to-end tests that cannot run against the aarch64 program under qemu-user.
qemu_e2e_excluded=(
  # The keychain: the aarch64 program loads the aarch64 libsecret, which this machine does not
  # have, so it takes the "no keychain" path, and every test that stores, reads or renews a sign-in
  # in a Secret Service cannot pass, nor any sign-in, which stops before the browser when there is
  # no keychain to keep it. The x86-64 program runs them all, with the same code.
  'WithTheKeychain*' 'VelnorDebugWithTheKeychain*' 'FaultsWithTheKeychain*' 'FaultsWithAStuckKeychain*'
  'MemoryLimitWithTheKeychain*' 'ConcurrentRenewal*' 'SignInSecrets*' 'RootsAPersonAdds.ARenewal*'
  'Login.*' 'LoginFromTerminal.*'
  # The shells start the completion scripts' `velnor` by name, not through the launcher: an
  # aarch64 program does not start on this machine without qemu registered with the kernel
  # (binfmt_misc), which CI does not rely on.
  'Completion*'
)

status=0
for arch in "${architectures[@]}"; do
  dir=$(realpath "build-portable-$arch")
  programs=(VELNOR_TEST_ROOTS_UNDER_TEST="$dir/velnor_test_roots" VELNOR_NO_ROOTS_UNDER_TEST="$dir/velnor_no_roots")
  if [ "$arch" = x86_64 ]; then
    echo "== velnor_e2e_tests against the portable x86-64 program"
    bash scripts/with-keychain.sh env VELNOR_UNDER_TEST="$dir/cli/velnor" "${programs[@]}" \
      bash -c 'source scripts/shards.sh && run_in_shards "$@"' shards "$tests" --gtest_brief=1 || status=1
  else
    echo "== velnor_e2e_tests against the portable $arch program under qemu-user"
    excluded=$(IFS=:; echo "${qemu_e2e_excluded[*]}")
    # qemu finds the aarch64 C library and its loader in the cross tool chain's folder.
    bash scripts/with-keychain.sh env \
      VELNOR_UNDER_TEST="$(command -v qemu-$arch-static) -L /usr/$arch-linux-gnu $dir/cli/velnor" "${programs[@]}" \
      bash -c 'source scripts/shards.sh && run_in_shards "$@"' shards "$tests" --gtest_filter="*-$excluded" \
      --gtest_brief=1 || status=1
  fi
done
exit "$status"
