#!/usr/bin/env bash
# The release files' inputs, hostile ones included. scripts/source-date-epoch.sh must take only a
# number of seconds from SOURCE_DATE_EPOCH. Runs scripts/release-sbom.sh on a made-up build: a folder of static libraries with its
# versions.txt, this machine's JSON headers and GCC runtime, and a C library unpacked outside any
# Debian package. Good inputs must give an SBOM that its check accepts; hostile or incomplete ones
# (a version that would break out of the JSON or run a command, a component without a version or
# a licence) must fail the writer, and an SBOM that lost a component or is not JSON must fail the
# check.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000
passed=0 failed=0
result() {
  if [ "$1" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2" >&2; fi
}

deps=$work/deps
mkdir -p "$deps/lib" "$work/sysroot/usr/lib"
gcc_runtime=$(g++ -print-file-name=libstdc++.a)
good_versions='x86_64: openssl 3.5.4-1~deb13u1, curl 8.14.1-2, zlib 1:1.3.dfsg-3.1,
utf8proc 2.10.0-1, glib headers 2.74.6-2+deb12u9, x86_64-linux-gnu-gcc 12.2.0, glibc 2.31-13+deb11u11'
list() {
  printf 'archive %s\n' "$gcc_runtime" "$deps/lib/libcrypto.a" "$deps/lib/libcurl.a" "$deps/lib/libssl.a" \
    "$deps/lib/libutf8proc.a" "$deps/lib/libz.a" "$work/sysroot/usr/lib/libc_nonshared.a"
  printf 'headers %s\n' nlohmann rapidjson
}
list >"$work/linked.txt"

# What the writer must do with each versions.txt: "ok" (an SBOM its check accepts) or "fails".
cases=(
  "ok|$good_versions"
  "fails|${good_versions/8.14.1-2/8.14.1-2\"\}, \{\"name\": \"evil}"
  "fails|${good_versions/8.14.1-2/\$(touch $work/ran)}"
  "fails|${good_versions/8.14.1-2/8.14.1 2}"
  "fails|${good_versions/, curl 8.14.1-2/}"
  "fails|${good_versions/, glibc 2.31-13+deb11u11/}"
  "fails|${good_versions/openssl 3.5.4-1~deb13u1/openssl}"
)
for entry in "${cases[@]}"; do
  expected=${entry%%|*}
  printf '%s\n' "${entry#*|}" >"$deps/versions.txt"
  rm -f "$work/sbom.json"
  if bash scripts/release-sbom.sh write velnor-9.9.9-test 9.9.9 "$work/linked.txt" "$deps/versions.txt" \
    "$work/sbom.json" 2>"$work/error" && bash scripts/release-sbom.sh check "$work/sbom.json" "$work/linked.txt"; then
    outcome=ok
  else
    outcome=fails
  fi
  [ "$outcome" = "$expected" ] && [ ! -e "$work/ran" ] && result ok || result no "versions.txt '${entry#*|}': $outcome, not $expected ($(cat "$work/error"))"
  if [ "$expected" = fails ] && [ -e "$work/sbom.json" ]; then result no "a failed run left an SBOM behind"; fi
done

# The good SBOM says what the inputs said, the versions from where each component came from.
printf '%s\n' "$good_versions" >"$deps/versions.txt"
bash scripts/release-sbom.sh write velnor-9.9.9-test 9.9.9 "$work/linked.txt" "$deps/versions.txt" "$work/sbom.json"
runtime_version=$(dpkg-query -W -f='${Version}' "$(dpkg -S "$(realpath "$gcc_runtime")" | cut -d: -f1)")
summary=$(node -e 'for (const p of require(process.argv[1]).packages) console.log(`${p.name} ${p.versionInfo} ${p.licenseDeclared}`)' "$work/sbom.json")
for line in "velnor 9.9.9 MIT" "curl 8.14.1-2 curl" "openssl 3.5.4-1~deb13u1 Apache-2.0" "zlib 1:1.3.dfsg-3.1 Zlib" \
  "glibc 2.31-13+deb11u11 LGPL-2.1-or-later" "gcc-runtime $runtime_version GPL-3.0-or-later WITH GCC-exception-3.1"; do
  grep -qxF "$line" <<<"$summary" && result ok || result no "the SBOM lacks '$line': $summary"
done
grep -q '"created": "2023-11-14T22:13:20Z"' "$work/sbom.json" && result ok || result no "the SBOM's time is not SOURCE_DATE_EPOCH's"

# A component the table has no licence for.
{ list; echo "archive /usr/lib/x86_64-linux-gnu/libsomething.a"; } >"$work/unknown.txt"
bash scripts/release-sbom.sh write velnor-9.9.9-test 9.9.9 "$work/unknown.txt" "$deps/versions.txt" "$work/other.json" 2>/dev/null &&
  result no "a component without a known licence was written" || result ok

# The check, on an SBOM that lost a component, names one that is not linked, or is not JSON.
node -e 'const s = require(process.argv[1]); s.packages = s.packages.filter(p => p.name !== "zlib");
  console.log(JSON.stringify(s))' "$work/sbom.json" >"$work/lost.json"
node -e 'const s = require(process.argv[1]); s.packages.push({...s.packages[1], name: "extra"});
  console.log(JSON.stringify(s))' "$work/sbom.json" >"$work/extra.json"
head -c 200 "$work/sbom.json" >"$work/cut.json"
for broken in lost extra cut; do
  bash scripts/release-sbom.sh check "$work/$broken.json" "$work/linked.txt" 2>/dev/null &&
    result no "the check accepted the $broken SBOM" || result ok
done
# SOURCE_DATE_EPOCH as given (a number of seconds) or refused; unset, the commit's time.
for given in "1700000000|1700000000" "0|0" "-1|fails" "1e9|fails" "17000 00000|fails" \
  "\$(touch $work/ran)|fails" "$(printf '17\n00')|fails" "99999999999999|fails"; do
  expected=${given#*|}
  shown=$(SOURCE_DATE_EPOCH=${given%|*} bash scripts/source-date-epoch.sh 2>/dev/null) || shown=fails
  [ "$shown" = "$expected" ] && [ ! -e "$work/ran" ] && result ok || result no "SOURCE_DATE_EPOCH '${given%|*}' gave '$shown', not '$expected'"
done
commit_time=$(git log -1 --format=%ct)
shown=$(env -u SOURCE_DATE_EPOCH bash scripts/source-date-epoch.sh)
[ "$shown" = "$commit_time" ] && result ok || result no "without SOURCE_DATE_EPOCH it gave $shown, not the commit's $commit_time"
echo "release-tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
