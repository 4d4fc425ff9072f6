#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 16 and runs each of them for the given number of
# seconds (default 60), one after the other, starting from the seeds in fuzz/corpus/<target>.
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>, never into the repository.
# A target that finds a crash or a broken property stops, leaves the input as
# build-fuzz/findings/<target>/crash-*, and makes this script fail.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${VELNOR_FUZZ_BUILD:-build-fuzz}

# Compiled objects come from ccache where it is there (see scripts/test.sh).
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CXX=clang++-16 cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
  done
fi

failed=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$build/$target.log"
  status=0
  # Inputs up to 64 KiB, one process, no time-outs of its own beyond 10 s for one input.
  "$build/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-?} executions in ${seconds} s, nothing found"
  else
    failed=1
    echo "fuzz: $target FAILED after ${runs:-?} executions (log: $log)"
    grep -E 'ERROR|does not hold|SUMMARY|Test unit written' "$log" | head -n 20 || true
  fi
done
exit "$failed"
