# shellcheck shell=bash
# Sourced by the scripts that run a whole GoogleTest program against another build of velnor (under
# Wine, under qemu-user, or the portable programs): runs the program as shards side by side, one per
# core by default, since most of its time goes to waiting for the programs it starts. GoogleTest
# splits the tests between the shards itself (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX); each shard's
# output is shown whole, in order, once it has ended.
# Usage: run_in_shards COMMAND [ARGS...]   (VELNOR_SHARDS sets the number of shards)
run_in_shards() {
  local count=${VELNOR_SHARDS:-$(nproc)} index status=0 logs
  local pids=()
  logs=$(mktemp -d)
  for ((index = 0; index < count; index++)); do
    GTEST_TOTAL_SHARDS=$count GTEST_SHARD_INDEX=$index "$@" >"$logs/$index" 2>&1 &
    pids+=($!)
  done
  for ((index = 0; index < count; index++)); do
    wait "${pids[$index]}" || status=1
    echo "== shard $((index + 1)) of $count"
    cat "$logs/$index"
  done
  rm -rf "$logs"
  return "$status"
}
