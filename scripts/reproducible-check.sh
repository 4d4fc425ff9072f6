#!/usr/bin/env bash
# Checks that the x86-64 release files are the same when this commit is built a second time: a
# fresh clone of it in another folder, built by scripts/linux-release.sh under another umask, time
# zone and locale, must make the same .tar.gz, .rpm, SBOM and SHA256SUMS, byte for byte, as this
# clone's build-portable-x86_64 holds (scripts/linux-release.sh x86_64 must have run here).
#
# What it covers: every step from the compiler's objects on (linking, the build ID, stripping, the
# archive, the package, the SBOM, the sums) against the folder, the time of day, the umask, the
# time zone and the locale. The second build takes its objects from the compiler cache, which is a
# fair check because the objects name no folder (-ffile-prefix-map in CMakeLists.txt): a cached
# object is what the compiler makes in any folder. What it does not cover: whether the compiler
# itself makes the same object twice (it does not run twice), another machine or tool chain, and
# the aarch64 program, which goes through the same steps with the cross tools.
# Usage: scripts/reproducible-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "reproducible-check: $*" >&2
  exit 1
}
first=$PWD/build-portable-x86_64
[ -f "$first/SHA256SUMS" ] || fail "build the release files first: scripts/linux-release.sh x86_64"
# The files there must be of this commit, whose time their SBOM records.
recorded=$(node -e 'console.log(require(process.argv[1]).creationInfo.created)' "$first"/velnor-*-linux-x86_64.spdx.json)
[ "$(date -u -d "$recorded" +%s)" = "$(bash scripts/source-date-epoch.sh)" ] ||
  fail "the release files in $first are of another commit (from $recorded): run scripts/linux-release.sh x86_64 again"
# The second build is of the commit: changes not committed would differ from it by themselves.
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  fail "the clone has changes not committed; commit them (the second build is of the commit)"

other=$(mktemp -d /tmp/velnor-second-build.XXXXXX)
trap 'rm -rf "$other"' EXIT
git clone -q "$PWD" "$other/another-folder/velnor"
second=$other/another-folder/velnor
(cd "$second" && umask 0027 && TZ=Pacific/Kiritimati bash scripts/linux-release.sh x86_64 >/dev/null)

status=0
while read -r _ file; do
  if ! cmp -s "$first/$file" "$second/build-portable-x86_64/$file"; then
    echo "reproducible-check: $file differs when built a second time:" >&2
    cmp -l "$first/$file" "$second/build-portable-x86_64/$file" 2>&1 | head -5 >&2 || true
    status=1
  fi
done <"$first/SHA256SUMS"
cmp -s "$first/SHA256SUMS" "$second/build-portable-x86_64/SHA256SUMS" || { echo "reproducible-check: SHA256SUMS differs" >&2; status=1; }
[ "$status" -eq 0 ] && echo "reproducible-check: the second build made the same $(wc -l <"$first/SHA256SUMS") files and SHA256SUMS"
exit "$status"
