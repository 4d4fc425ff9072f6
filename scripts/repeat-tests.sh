#!/usr/bin/env bash
# Runs tests many times while the machine is kept busy, and prints how often each test failed: a
# test that fails by chance shows up here long before it fails someone's CI run.
# Usage:
#   scripts/repeat-tests.sh [OPTIONS] N [REGEX]
#       the CTest tests whose names match REGEX (all when left out), N times, each run in a fresh
#       keychain session (scripts/with-keychain.sh) with `ctest -j2`
#   scripts/repeat-tests.sh --wine [OPTIONS] N [GTEST_FILTER]
#       the end-to-end tests against velnor.exe under Wine, N times, in one Wine prefix, as
#       scripts/windows-tests.sh runs them (build both programs first, e.g. with that script);
#       Wine's own error lines go to wine.log in the logs folder (WINEDEBUG chooses them)
# Options:
#   --build DIR          the Linux build folder (default build)
#   --windows-build DIR  the Windows build folder (default build-windows)
#   --load K             busy loops kept running beside the tests (default: one per core; 0: none)
#   --keep-logs DIR      where the output of failed runs is kept (default: a new temporary folder)
# The busy loops run at the script's own priority, so that they compete with the tests however the
# script was started (e.g. under `nice -n 19` on a shared machine); they end when the script ends.
# Exit status: 0 when no test failed in any run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

build=build
windows_build="build-windows"
wine_mode=false
load=$(nproc)
logs=
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine_mode=true ;;
    --build) build=${2:?}; shift ;;
    --windows-build) windows_build=${2:?}; shift ;;
    --load) load=${2:?}; shift ;;
    --keep-logs) logs=${2:?}; shift ;;
    -h | --help) usage ;;
    --*) echo "repeat-tests: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
  shift
done
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
runs=$1
pattern=${2:-}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "repeat-tests: N must be a positive whole number" >&2; exit 2; }
[[ $load =~ ^[0-9]+$ ]] || { echo "repeat-tests: --load takes a whole number" >&2; exit 2; }

if $wine_mode; then
  for program in "$build/cli/tests/velnor_e2e_tests" "$windows_build/cli/velnor.exe"; do
    [ -f "$program" ] || { echo "repeat-tests: $program is not built" >&2; exit 2; }
  done
else
  [ -f "$build/CTestTestfile.cmake" ] || { echo "repeat-tests: $build holds no CTest build" >&2; exit 2; }
fi

[ -n "$logs" ] || logs=$(mktemp -d "${TMPDIR:-/tmp}/velnor-repeat.XXXXXX")
mkdir -p "$logs"
results=$(mktemp -d)
loaders=()
finish() {
  for pid in "${loaders[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${loaders[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$results"
  if $wine_mode; then wine_session_end; fi
}

if $wine_mode; then
  # Wine's own error lines are kept apart, in wine.log beside the run logs, with every start of a
  # program that failed without a word (cli/tests/support/wine_log.hpp): a rare failure under Wine
  # then shows whether Wine or the program ended it.
  export VELNOR_WINE_LOG="$logs/wine.log"
  # shellcheck source=scripts/wine-session.sh
  source scripts/wine-session.sh
fi
# Set after the Wine session's own trap, which this one calls; a signal ends the script through it.
trap finish EXIT
trap 'exit 130' INT TERM HUP

for _ in $(seq "$load"); do
  bash -c 'while :; do :; done' &
  loaders+=($!)
done

# Prints "name failed" or "name passed" for every test case of a JUnit file (CTest's or
# GoogleTest's); CTest names the case in full, GoogleTest splits it into class and name.
cases_of() {
  awk -v gtest="$1" '
    function attribute(tag, key,    found) {
      if (match(tag, " " key "=\"[^\"]*\"")) {
        found = substr(tag, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
        return found
      }
      return ""
    }
    /<testcase / {
      if (open) print name, (failed ? "failed" : "passed")
      name = attribute($0, "name")
      if (gtest == "true") name = attribute($0, "classname") "." name
      failed = ($0 ~ / status="fail"/)
      open = 1
      if ($0 ~ /\/>[[:space:]]*$/) { print name, (failed ? "failed" : "passed"); open = 0 }
      next
    }
    open && /<failure/ { failed = 1 }
    open && /<\/testcase>/ { print name, (failed ? "failed" : "passed"); open = 0 }
  ' "$2"
}

failed_runs=0
for run in $(seq "$runs"); do
  report=$results/run-$run.xml
  log=$logs/run-$run.log
  status=0
  if $wine_mode; then
    wine_e2e_run "$build" "$windows_build" "${pattern:-*}" --gtest_output="xml:$report" \
      >"$log" 2>&1 || status=$?
  else
    bash scripts/with-keychain.sh ctest --test-dir "$build" ${pattern:+-R "$pattern"} -j2 \
      --output-on-failure --output-junit "$report" >"$log" 2>&1 || status=$?
  fi
  if [ -s "$report" ]; then
    cases_of "$wine_mode" "$report" >"$results/run-$run.cases"
  else
    # The test program itself died before it could write its report.
    echo "(the whole run) failed" >"$results/run-$run.cases"
  fi
  if [ "$status" -ne 0 ] && ! grep -q ' failed$' "$results/run-$run.cases"; then
    echo "(the whole run, status $status) failed" >>"$results/run-$run.cases"
  fi
  if grep -q ' failed$' "$results/run-$run.cases"; then
    failed_runs=$((failed_runs + 1))
    echo "run $run of $runs: $(grep -c ' failed$' "$results/run-$run.cases") failed (log: $log)"
  else
    rm -f "$log"
    echo "run $run of $runs: passed"
  fi
done

tests=$(cat "$results"/run-*.cases | awk '{ print $1 }' | sort -u | grep -vc '^(the' || true)
echo
if $wine_mode && [ -s "$logs/wine.log" ]; then echo "Wine's own lines: $logs/wine.log"; fi
if [ "$failed_runs" -eq 0 ]; then
  echo "No test failed: $tests tests, $runs runs, $load busy loops beside them."
  rmdir "$logs" 2>/dev/null || true
  exit 0
fi
printf '%-80s %s\n' "test" "failures/runs"
cat "$results"/run-*.cases | awk -v runs="$runs" '
  $NF == "failed" { $NF = ""; sub(/ $/, ""); count[$0]++ }
  END { for (name in count) printf "%-80s %d/%d\n", name, count[name], runs }
' | sort -k1,1
echo "$failed_runs of $runs runs had a failure ($tests tests, $load busy loops beside them); logs in $logs"
exit 1
