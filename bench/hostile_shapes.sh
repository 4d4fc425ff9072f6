#!/usr/bin/env bash
# Peak memory of velnor on the answers that cost a JSON reader the most for their size: about 10 MB
# made of one small value repeated (empty objects, empty arrays, one-character strings, small
# numbers, arrays nested almost to velnor's limit of 1000), served on 127.0.0.1 by
# bench/hostile_answers.mjs, as a catalogue (velnor tools, velnor --json tools) and as a tool's
# result (velnor --json call). Prints a table of peak resident sets (median of the runs) and their
# ratio to the answer's size; the target is 16 times the answer at most.
# Usage: bash bench/hostile_shapes.sh <velnor binary> [runs, default 3]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
velnor=$1
runs=${2:-3}
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

node "$root/bench/hostile_answers.mjs" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -1 "$work/port")
[ -n "$port" ] || { echo "the hostile answers' service did not start" >&2; exit 1; }
base="http://127.0.0.1:$port"
export VELNOR_KEY=bench-key
unset VELNOR_COMPANY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy

# The median peak resident set of the command, in KB; its output is thrown away.
peak_kb() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f %M -o "$work/one" "$@" >/dev/null 2>&1 || true
    cat "$work/one"
  done | sort -n | sed -n "$(((runs + 1) / 2))p"
}
answer_bytes() {
  curl -q -sS -X POST --data-binary "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"$2\"}" \
    "$base/$1/api/mcp" | wc -c
}

printf '%-24s %-22s %10s %12s %8s\n' "shape" "command" "answer" "peak" "ratio"
worst=0
for shape in empty_objects empty_arrays one_character_strings small_numbers nesting_at_the_limit; do
  catalogue_bytes=$(answer_bytes "$shape/tools" tools/list)
  result_bytes=$(answer_bytes "$shape/call" tools/call)
  for command in "tools" "--json tools" "--json call dump"; do
    if [ "$command" = "--json call dump" ]; then
      which=call bytes=$result_bytes
    else
      which=tools bytes=$catalogue_bytes
    fi
    # Each run checks that the command succeeded before its memory counts.
    VELNOR_SERVER="$base/$shape/$which" "$velnor" $command >/dev/null ||
      { echo "velnor $command failed on $shape" >&2; exit 1; }
    kb=$(VELNOR_SERVER="$base/$shape/$which" peak_kb "$velnor" $command)
    ratio=$(awk -v kb="$kb" -v b="$bytes" 'BEGIN { printf "%.1f", kb * 1024 / b }')
    worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
    printf '%-24s %-22s %8.1f MB %9.1f MB %7sx\n' "$shape" "velnor $command" \
      "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$(awk -v kb="$kb" 'BEGIN { print kb * 1024 / 1e6 }')" "$ratio"
  done
done
echo "largest peak / answer: ${worst}x (target <= 16: $(awk -v r="$worst" 'BEGIN { print (r <= 16) ? "meets" : "SHORT of" }'))"
