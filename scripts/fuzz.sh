#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 16 and runs each of them, one after the other,
# starting from the seeds in fuzz/corpus/<target>. Two ways to run them:
# - for SECONDS (default 60) each, from a random start, keeping new inputs the fuzzer finds in
#   build-fuzz/corpus/<target> (never in the repository) so that the next run goes on from there:
#   the search for new faults;
# - with --runs N, exactly N inputs each from a fixed start and only the committed seeds, so that
#   the same commit gives the same result every time, however loaded the machine;
# - with --ci, the same, but each target's own number of inputs from fuzz/ci-runs.txt, sized so
#   that the whole step takes about three minutes on a 2-core machine: what scripts/test.sh runs
#   on CI, where a result that changes from run to run would be a flaky test.
# The targets run side by side, one per core. A target that finds a crash or a broken property
# stops, leaves the input as build-fuzz/findings/<target>/crash-*, and makes this script fail.
# Usage: scripts/fuzz.sh [SECONDS | --runs N | --ci] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=60)
fixed_addresses=()
what="in 60 s"
repeatable=0
budgets=fuzz/ci-runs.txt
if [ "${1:-}" = --ci ]; then
  set -- --runs budget "${@:2}"
fi
if [ "${1:-}" = --runs ]; then
  # The fuzzer rereads its corpus folder once a second by default, which makes what it tries
  # depend on its speed: -reload=0 keeps a run to its seed and count alone. The count is filled in
  # per target below.
  limit=(-seed=1 -reload=0)
  runs=$2
  # The fuzzer also learns from the values the code compares, addresses among them, so the
  # addresses must not change from run to run either: no address randomization, and an empty
  # environment, whose size would move the stack.
  if setarch "$(uname -m)" --addr-no-randomize true 2>/dev/null; then
    fixed_addresses=(env -i "$(command -v setarch)" "$(uname -m)" --addr-no-randomize)
  fi
  repeatable=1
  shift 2
elif [ $# -gt 0 ]; then
  limit=(-max_total_time="$1")
  what="in $1 s"
  shift
fi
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

# The number of inputs of a repeatable run of one target.
runs_of() {
  if [ "$runs" != budget ]; then
    echo "$runs"
    return
  fi
  local count
  count=$(awk -v target="$1" '!/^#/ && $1 == target { print $2 }' "$budgets")
  if [ -z "$count" ]; then
    echo "fuzz: $budgets gives no number of inputs for $1" >&2
    return 1
  fi
  echo "$count"
}

# Runs one target; its status is the fuzzer's. Prints nothing: the caller reports from the log.
run_target() {
  local target=$1 corpus="$build/corpus/$1" findings="$build/findings/$1" log="$build/$1.log"
  local target_limit=("${limit[@]}")
  # What a repeatable run finds is thrown away, so that its next run starts from the seeds again.
  if [ "$repeatable" -eq 1 ]; then
    corpus="$build/repeatable-corpus/$target"
    rm -rf "$corpus"
    target_limit+=(-runs="$(runs_of "$target")") || return 1
  fi
  mkdir -p "$corpus" "$findings"
  # Inputs up to 64 KiB, one process, no time-outs of its own beyond 10 s for one input.
  "${fixed_addresses[@]}" "$build/$target" "${target_limit[@]}" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
    "fuzz/corpus/$target" >"$log" 2>&1
}

# Every target is checked for a count before any runs, so that a missing one fails at once.
if [ "$repeatable" -eq 1 ]; then
  for target in "${targets[@]}"; do runs_of "$target" >/dev/null; done
fi

# The targets run side by side, as many at once as there are cores; each is a single process.
pending=()
declare -A started_target
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run_target "$target" &
  started_target[$!]=$target
  pending+=($!)
done

failed=0
for pid in "${pending[@]}"; do
  target=${started_target[$pid]}
  log="$build/$target.log"
  status=0
  wait "$pid" || status=$?
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  seconds=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [ "$repeatable" -eq 1 ]; then what="from a fixed start"; fi
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${executed:-?} executions $what (${seconds:-?} a second), nothing found"
  else
    failed=1
    echo "fuzz: $target FAILED after ${executed:-?} executions (log: $log)"
    grep -E 'ERROR|does not hold|SUMMARY|Test unit written' "$log" | head -n 20 || true
  fi
done
exit "$failed"
