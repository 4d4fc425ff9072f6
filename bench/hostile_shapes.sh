#!/usr/bin/env bash
# Peak memory of velnor on the answers that cost a JSON reader the most for their size: about 10 MB
# made of one small value repeated (empty objects, empty arrays, one-character strings, small
# numbers, arrays nested almost to velnor's limit of 1000), served on 127.0.0.1 by
# bench/hostile_answers.mjs, as a catalogue (velnor tools, velnor --json tools) and as a tool's
# result (velnor --json call). Prints a table of peak resident sets and peak virtual memory (VmHWM
# and VmPeak, medians of the runs, read by bench/peak_memory.py as velnor exits) and their ratio
# to the answer's size. The address space counts what the program takes on any answer (its
# libraries, libcurl's, the allocator's; measured on a small answer and shown first) besides what
# reading the answer takes; the target is 16 times the answer at most for both the resident set
# and the address space beyond that. The same shapes are then given as a file to --input.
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

# The medians of the command's peak virtual memory and peak resident set, in kB, as "VmPeak VmHWM";
# its output is thrown away.
peaks_kb() {
  for _ in $(seq "$runs"); do
    python3 "$root/bench/peak_memory.py" "$work/one" "$@" >/dev/null 2>&1 || true
    cat "$work/one"
  done >"$work/all"
  local middle=$(((runs + 1) / 2))
  echo "$(cut -d' ' -f1 "$work/all" | sort -n | sed -n "${middle}p")" \
    "$(cut -d' ' -f2 "$work/all" | sort -n | sed -n "${middle}p")"
}
answer_bytes() {
  curl -q -sS -X POST --data-binary "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"$2\"}" \
    "$base/$1/api/mcp" | wc -c
}

# What velnor takes besides the answer: the same commands on a small answer, the largest of them.
startup_peak=0 startup_rss=0
for command in "tools" "--json tools" "--json call dump"; do
  which=tools
  [ "$command" = "--json call dump" ] && which=call
  read -r peak rss < <(VELNOR_SERVER="$base/small/$which" peaks_kb "$velnor" $command)
  [ "$peak" -gt "$startup_peak" ] && startup_peak=$peak
  [ "$rss" -gt "$startup_rss" ] && startup_rss=$rss
done
printf 'with a small answer: %.1f MB of address space, %.1f MB resident\n\n' \
  "$(awk -v kb="$startup_peak" 'BEGIN { print kb * 1024 / 1e6 }')" \
  "$(awk -v kb="$startup_rss" 'BEGIN { print kb * 1024 / 1e6 }')"
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb * 1024 / 1e6 }'; }
printf '%-22s %-22s %9s %11s %7s %11s %7s\n' "shape" "command" "answer" "peak RSS" "ratio" \
  "VmPeak" "beyond"
worst=0
worst_space=0
# One row: runs the command against the server, checks that it succeeded before its memory
# counts, and prints its peaks against the bytes it read, keeping the worst ratios.
# Usage: measure SHAPE LABEL SERVER BYTES VELNOR_WORDS...
measure() {
  local shape=$1 label=$2 server=$3 bytes=$4 peak rss ratio space
  shift 4
  VELNOR_SERVER="$server" "$velnor" "$@" >/dev/null || { echo "$label failed on $shape" >&2; exit 1; }
  read -r peak rss < <(VELNOR_SERVER="$server" peaks_kb "$velnor" "$@")
  ratio=$(awk -v kb="$rss" -v b="$bytes" 'BEGIN { printf "%.1f", kb * 1024 / b }')
  # The address space beyond start-up, against the bytes read.
  space=$(awk -v kb="$peak" -v s="$startup_peak" -v b="$bytes" \
    'BEGIN { printf "%.1f", (kb - s) * 1024 / b }')
  worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
  worst_space=$(awk -v a="$worst_space" -v b="$space" 'BEGIN { print (b > a) ? b : a }')
  printf '%-22s %-22s %6.1f MB %8s MB %6sx %8s MB %6sx\n' "$shape" "$label" \
    "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$(mb "$rss")" "$ratio" "$(mb "$peak")" "$space"
}
for shape in empty_objects empty_arrays one_character_strings small_numbers seven_number_arrays \
  nesting_at_the_limit; do
  catalogue_bytes=$(answer_bytes "$shape/tools" tools/list)
  result_bytes=$(answer_bytes "$shape/call" tools/call)
  for command in "tools" "--json tools" "--json call dump"; do
    if [ "$command" = "--json call dump" ]; then
      which=call bytes=$result_bytes
    else
      which=tools bytes=$catalogue_bytes
    fi
    measure "$shape" "velnor $command" "$base/$shape/$which" "$bytes" $command
  done
done
# The same shapes as a person's --input: each shape's tool result (a JSON object) in a file, sent
# with velnor call dump --input @file to a service whose own answers are small, so that what is
# measured is reading the file and sending it.
for shape in empty_objects empty_arrays one_character_strings small_numbers seven_number_arrays \
  nesting_at_the_limit; do
  curl -q -sS -X POST --data-binary '{"jsonrpc":"2.0","id":1,"method":"tools/call"}' \
    "$base/$shape/call/api/mcp" >"$work/input.json"
  bytes=$(wc -c <"$work/input.json")
  measure "$shape" "velnor call --input @" "$base/small/call" "$bytes" call dump --input "@$work/input.json"
done
meets() { awk -v r="$1" 'BEGIN { print (r <= 16) ? "meets" : "SHORT of" }'; }
echo "largest peak RSS / answer: ${worst}x (target <= 16: $(meets "$worst"))"
echo "largest VmPeak beyond start-up / answer: ${worst_space}x (target <= 16: $(meets "$worst_space"))"
