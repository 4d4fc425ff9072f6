#!/usr/bin/env bash
# velnor against its peers, measured in one run on this machine against the demo service:
#   1. start-up: velnor --version, --help and an error in a command's own words vs curl --version
#   2. a tool call (velnor search acme with VELNOR_KEY) vs one curl process sending the same two
#      requests on one connection, and vs the official MCP SDK client in Node.js
#   3. velnor --json call export_ledger (a 10 MB answer) vs curl ... | jq . (same document checked)
#   4. peak memory (maximum resident set) of each
#   5. requests and connections per command, counted by the demo service
#   6. HTTPS: the demo service behind a TLS terminator on 127.0.0.1 (bench/tls_terminator.mjs);
#      velnor search acme and velnor tools vs curl sending the same requests, both trusting the
#      same roots (the system's bundle and a benchmark CA made here), wall and CPU time
#   7. a slow link: the demo service behind a relay that delays each direction by 25 ms
#      (bench/slow_link.mjs); velnor vs curl's two requests on one connection vs the SDK client
#   8. peak memory on hostile shapes: about 10 MB of empty objects, empty arrays, one-character
#      strings, small numbers or arrays nested near the limit, as a catalogue and as a tool result
#      (bench/hostile_shapes.sh, served by bench/hostile_answers.mjs), against the answer's size
#   9. the portable program (scripts/linux-release.sh: every library but the C library linked in)
#      beside the .deb's (Debian's shared libraries), against the same peers: --version, the
#      plain-http tool call and the HTTPS one, wall and CPU time
# Times are medians of hyperfine runs; the figures depend on the machine, so ratios are printed.
# Usage: bash bench/run.sh            (BENCH_RUNS=<n> for more or fewer runs, default 30;
#                                      BENCH_SKIP_INSTALL=1 to skip the package installs)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${BENCH_RUNS:-30}
work=$(mktemp -d)
demo_pid=""
relay_pids=()
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  for pid in "${relay_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ "${BENCH_SKIP_INSTALL:-}" != 1 ]; then
  bash "$root/scripts/install-deps.sh"
  bash "$root/bench/install-tools.sh"
fi

# A CA of the benchmark's own and a certificate for 127.0.0.1, kept with the build: the benchmark's
# velnor trusts this CA besides the system's roots (VELNOR_EXTRA_ROOTS), so never ship this build.
tls="$root/build-bench/bench-tls"
if [ ! -f "$tls/server.pem" ]; then
  mkdir -p "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -subj "/O=Velnor bench/CN=Velnor Bench Root CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$tls/server.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
    -days 3650 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null
fi
bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$tls/ca.pem" >"$work/roots.pem"

echo "== building velnor (Release) and the demo service"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DVELNOR_TESTS=OFF \
  -DVELNOR_CA_BUNDLE="$bundle" -DVELNOR_EXTRA_ROOTS="$tls/ca.pem" >/dev/null 2>&1
cmake --build "$root/build-bench" -j"$(nproc)" --target velnor >/dev/null
velnor="$root/build-bench/cli/velnor"
# The portable program, built the same way from the static libraries of scripts/portable-deps.sh.
cmake -S "$root" -B "$root/build-bench-portable" -DCMAKE_BUILD_TYPE=Release -DVELNOR_PORTABLE=ON \
  -DVELNOR_PORTABLE_DEPS="$(bash "$root/scripts/portable-deps.sh" x86_64)" \
  -DVELNOR_CA_BUNDLE="$bundle" -DVELNOR_EXTRA_ROOTS="$tls/ca.pem" >/dev/null 2>&1
cmake --build "$root/build-bench-portable" -j"$(nproc)" --target velnor >/dev/null
portable="$root/build-bench-portable/cli/velnor"
[ -d "$root/demo/node_modules" ] || (cd "$root/demo" && npm ci --no-audit --no-fund >/dev/null)
# The SDK client resolves its packages next to itself: give it the demo's.
cp "$root/bench/sdk_client.mjs" "$work/"
ln -s "$root/demo/node_modules" "$work/node_modules"

key="bench-key-$$"
node "$root/demo/server.js" --port 0 --key "$key" --quiet --bench >"$work/demo.out" &
demo_pid=$!
for _ in $(seq 100); do
  server=$(sed -n 2p "$work/demo.out")
  [ -n "$server" ] && break
  sleep 0.1
done
[ -n "$server" ] || { echo "the demo service did not start" >&2; exit 1; }
mcp="$server/api/mcp"
export VELNOR_SERVER="$server" VELNOR_KEY="$key"
unset VELNOR_COMPANY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy

# The request bodies exactly as velnor sends them (its indented form), and the same headers.
printf '{\n  "id": 1,\n  "jsonrpc": "2.0",\n  "method": "tools/list",\n  "params": {}\n}' >"$work/list.json"
call_body() {
  printf '{\n  "id": 1,\n  "jsonrpc": "2.0",\n  "method": "tools/call",\n  "params": {\n    "arguments": %s,\n    "name": "%s"\n  }\n}' "$1" "$2"
}
call_body $'{\n      "query": "acme"\n    }' search_records >"$work/search.json"
call_body '{}' export_ledger >"$work/ledger.json"
headers="-H 'Accept: application/json, text/event-stream' -H 'User-Agent: velnor-cli/0.1.35'"
headers+=" -H 'Content-Type: application/json; charset=utf-8' -H 'Authorization: Bearer $key'"
curl_one="curl -q -sS --compressed $headers"
curl_two="$curl_one --data-binary @$work/list.json $mcp --next --compressed $headers --data-binary @$work/search.json $mcp"
curl_ledger="$curl_one --data-binary @$work/ledger.json $mcp"
node_client="node $work/sdk_client.mjs $server $key acme"

# The service builds the ledger once; build it before anything is timed.
eval "$curl_ledger" >/dev/null

echo "== checks"
velnor_text=$("$velnor" search acme)
[ "$velnor_text" = "$(eval "$node_client")" ] || { echo "velnor and the SDK client print different texts" >&2; exit 1; }
"$velnor" --json call export_ledger >"$work/velnor.json"
eval "$curl_ledger" | jq . >"$work/jq.json"
if cmp -s <(jq -S . "$work/velnor.json") <(jq -S .result "$work/jq.json"); then
  echo "velnor --json and curl | jq . print the same document"
else
  echo "velnor --json and curl | jq . print different documents" >&2
  exit 1
fi
answer_bytes=$(eval "$curl_ledger" | wc -c)
echo "the large answer: $answer_bytes bytes"

median_ms() { jq -r ".results[$2].median * 1000" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v limit="$2" -v how="$3" 'BEGIN {
  ok = (how == "max") ? (r <= limit) : (r >= limit); print ok ? "meets" : "SHORT of" }'; }

echo "== 1. start-up ($runs runs each)"
hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/startup.json" \
  "$velnor --version" "$velnor --help" "$velnor call" "curl --version" -i >/dev/null 2>&1
curl_version=$(median_ms "$work/startup.json" 3)
for i in 0 1 2; do
  name=$(jq -r ".results[$i].command" "$work/startup.json" | sed "s|$velnor|velnor|")
  t=$(median_ms "$work/startup.json" "$i")
  r=$(ratio "$t" "$curl_version")
  printf '%-18s %8.2f ms   ratio to curl --version (%.2f ms): %s (target <= 1.0: %s)\n' \
    "$name" "$t" "$curl_version" "$r" "$(verdict "$r" 1.0 max)"
done

echo "== 2. a tool call: search acme ($runs runs each)"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/call.json" \
  "$velnor search acme" "$curl_two" "$node_client" >/dev/null 2>&1
t_velnor=$(median_ms "$work/call.json" 0)
t_curl=$(median_ms "$work/call.json" 1)
t_node=$(median_ms "$work/call.json" 2)
printf 'velnor search acme       %8.2f ms\n' "$t_velnor"
printf 'curl, the two requests   %8.2f ms\n' "$t_curl"
printf 'Node.js MCP SDK client   %8.2f ms\n' "$t_node"
r=$(ratio "$t_velnor" "$t_curl")
echo "velnor / curl: $r (target <= 1.0: $(verdict "$r" 1.0 max))"
r=$(ratio "$t_node" "$t_velnor")
echo "SDK client / velnor: $r (target >= 15: $(verdict "$r" 15 min))"

echo "== 3. the 10 MB --json answer ($((runs / 3 + 3)) runs each)"
hyperfine --warmup 2 --runs "$((runs / 3 + 3))" --export-json "$work/large.json" \
  "$velnor --json call export_ledger >/dev/null" "$curl_ledger | jq . >/dev/null" >/dev/null 2>&1
t_velnor_large=$(median_ms "$work/large.json" 0)
t_jq=$(median_ms "$work/large.json" 1)
printf 'velnor --json call       %8.2f ms\n' "$t_velnor_large"
printf 'curl | jq .              %8.2f ms\n' "$t_jq"
r=$(ratio "$t_velnor_large" "$t_jq")
echo "velnor / (curl | jq .): $r (target <= 0.35: $(verdict "$r" 0.35 max))"

echo "== 4. peak memory (maximum resident set, median of 5 runs)"
peak_kb() {
  local out=$1
  shift
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f %M -o "$out.one" "$@" >/dev/null 2>&1 || true
    cat "$out.one"
  done | sort -n | sed -n 3p
}
m_version=$(peak_kb "$work/m" "$velnor" --version)
m_curl_version=$(peak_kb "$work/m" curl --version)
m_velnor=$(peak_kb "$work/m" "$velnor" search acme)
m_curl=$(peak_kb "$work/m" bash -c "exec $curl_two")
m_node=$(peak_kb "$work/m" bash -c "exec $node_client")
m_large=$(peak_kb "$work/m" "$velnor" --json call export_ledger)
m_jq=$(peak_kb "$work/m" bash -c "$curl_ledger >$work/answer.json; exec jq . $work/answer.json")
m_curl_large=$(peak_kb "$work/m" bash -c "exec $curl_ledger")
printf '%-28s %8s KB\n' "velnor --version" "$m_version" "curl --version" "$m_curl_version" \
  "velnor search acme" "$m_velnor" "curl, the two requests" "$m_curl" \
  "Node.js MCP SDK client" "$m_node" "velnor --json call (10 MB)" "$m_large" \
  "curl (10 MB)" "$m_curl_large" "jq . (10 MB)" "$m_jq"
r=$(ratio "$m_velnor" "$m_curl")
echo "velnor search / curl: $r (target <= 1.0: $(verdict "$r" 1.0 max))"
r=$(ratio "$((m_large * 1024))" "$answer_bytes")
echo "velnor --json call peak / answer size: $r (target <= 3: $(verdict "$r" 3 max))"

echo "== 5. requests and connections per command, counted at the service"
counted() {
  local before after
  before=$(curl -q -s "$server/debug/counts")
  eval "$1" >/dev/null 2>&1 || true
  after=$(curl -q -s "$server/debug/counts")
  # The second count's own connection is already counted when it answers.
  jq -rn --argjson b "$before" --argjson a "$after" \
    '"\($a.requests - $b.requests) requests, \($a.connections - $b.connections - 1) connections"'
}
printf '%-24s %s\n' "velnor search acme" "$(counted "$velnor search acme")"
printf '%-24s %s\n' "velnor --json call" "$(counted "$velnor --json call export_ledger")"
printf '%-24s %s\n' "velnor tools" "$(counted "$velnor tools")"
printf '%-24s %s\n' "velnor --version" "$(counted "$velnor --version")"
printf '%-24s %s\n' "curl, the two requests" "$(counted "$curl_two")"
printf '%-24s %s\n' "Node.js MCP SDK client" "$(counted "$node_client")"

# Starts a relay (a node script printing its port) and puts the port in relay_port. It is called
# in this shell, not in a $(...) subshell, so that the relay's pid reaches the list the clean-up
# stops.
start_relay() {
  local out="$work/relay.$#.$RANDOM"
  node "$@" >"$out" &
  relay_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$out" ] && { relay_port=$(head -1 "$out"); return; }
    sleep 0.1
  done
  echo "a relay did not start: $*" >&2
  exit 1
}
cpu_ms() { jq -r ".results[$2] | (.user + .system) * 1000" "$1"; }
demo_port=${server##*:}

echo "== 6. HTTPS through a TLS terminator on 127.0.0.1 ($runs runs each)"
start_relay "$root/bench/tls_terminator.mjs" "$tls/server.pem" "$tls/server.key" "$demo_port"
tls_port=$relay_port
https_mcp="https://127.0.0.1:$tls_port/api/mcp"
curl_https_one="$curl_one --cacert $work/roots.pem"
curl_https_two="$curl_https_one --data-binary @$work/list.json $https_mcp --next --compressed $headers --cacert $work/roots.pem --data-binary @$work/search.json $https_mcp"
curl_https_list="$curl_https_one --data-binary @$work/list.json $https_mcp"
velnor_https="$velnor --server https://127.0.0.1:$tls_port"
[ "$($velnor_https search acme)" = "$velnor_text" ] || { echo "velnor over HTTPS prints another text" >&2; exit 1; }
eval "$curl_https_two" >/dev/null
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/https.json" \
  "$velnor_https search acme" "$curl_https_two" "$velnor_https tools" "$curl_https_list" >/dev/null 2>&1
printf '%-32s %9s %18s\n' "" "wall (median)" "CPU (mean usr+sys)"
names=("velnor search acme" "curl, the two requests" "velnor tools" "curl, the tools/list request")
for i in 0 1 2 3; do
  printf '%-32s %9.2f ms %15.2f ms\n' "${names[$i]}" "$(median_ms "$work/https.json" "$i")" \
    "$(cpu_ms "$work/https.json" "$i")"
done
r=$(ratio "$(median_ms "$work/https.json" 0)" "$(median_ms "$work/https.json" 1)")
echo "velnor search / curl, wall: $r (target <= 0.6: $(verdict "$r" 0.6 max))"
r=$(ratio "$(cpu_ms "$work/https.json" 0)" "$(cpu_ms "$work/https.json" 1)")
echo "velnor search / curl, CPU:  $r (target <= 0.5: $(verdict "$r" 0.5 max))"
r=$(ratio "$(median_ms "$work/https.json" 2)" "$(median_ms "$work/https.json" 3)")
echo "velnor tools / curl, wall:  $r (target <= 0.6: $(verdict "$r" 0.6 max))"
printf '%-24s %s\n' "velnor search acme" "$(counted "$velnor_https search acme")"
printf '%-24s %s\n' "curl, the two requests" "$(counted "$curl_https_two")"

delay_ms=25
echo "== 7. a slow link: ${delay_ms} ms each way ($((runs / 3 + 3)) runs each)"
start_relay "$root/bench/slow_link.mjs" "$demo_port" "$delay_ms"
slow_port=$relay_port
slow_server="http://127.0.0.1:$slow_port"
slow_mcp="$slow_server/api/mcp"
curl_slow_two="$curl_one --data-binary @$work/list.json $slow_mcp --next --compressed $headers --data-binary @$work/search.json $slow_mcp"
node_slow="node $work/sdk_client.mjs $slow_server $key acme"
hyperfine -N --warmup 2 --runs "$((runs / 3 + 3))" --export-json "$work/slow.json" \
  "$velnor --server $slow_server search acme" "$curl_slow_two" "$node_slow" >/dev/null 2>&1
t_velnor=$(median_ms "$work/slow.json" 0)
t_curl=$(median_ms "$work/slow.json" 1)
t_node=$(median_ms "$work/slow.json" 2)
printf 'velnor search acme       %8.2f ms   %s\n' "$t_velnor" "$(counted "$velnor --server $slow_server search acme")"
printf 'curl, the two requests   %8.2f ms   %s\n' "$t_curl" "$(counted "$curl_slow_two")"
printf 'Node.js MCP SDK client   %8.2f ms   %s\n' "$t_node" "$(counted "$node_slow")"
r=$(ratio "$t_velnor" "$t_curl")
echo "velnor / curl: $r (target <= 1.05: $(verdict "$r" 1.05 max))"
echo "SDK client / velnor: $(ratio "$t_node" "$t_velnor")"

echo "== 8. peak memory on hostile shapes of about 10 MB (median of 3 runs each)"
bash "$root/bench/hostile_shapes.sh" "$velnor" 3

echo "== 9. the portable program beside the .deb's, against the same peers ($runs runs each)"
portable_https="$portable --server https://127.0.0.1:$tls_port"
[ "$($portable search acme)" = "$velnor_text" ] || { echo "the portable velnor prints another text" >&2; exit 1; }
[ "$($portable_https search acme)" = "$velnor_text" ] || { echo "the portable velnor over HTTPS prints another text" >&2; exit 1; }
hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/portable.json" \
  "$velnor --version" "$portable --version" "curl --version" \
  "$velnor search acme" "$portable search acme" "$curl_two" \
  "$velnor_https search acme" "$portable_https search acme" "$curl_https_two" >/dev/null 2>&1
printf '%-30s %21s %21s %21s %17s\n' "wall (median) / CPU (mean)" "shared libraries" "portable" "curl" \
  "portable / curl"
rows=("--version" "search acme, plain http" "search acme, HTTPS")
for row in 0 1 2; do
  shared=$((row * 3)) own=$((row * 3 + 1)) peer=$((row * 3 + 2))
  printf '%-30s' "${rows[$row]}"
  for i in "$shared" "$own" "$peer"; do
    printf ' %8.2f / %6.2f ms' "$(median_ms "$work/portable.json" "$i")" "$(cpu_ms "$work/portable.json" "$i")"
  done
  printf ' %8s / %6s\n' "$(ratio "$(median_ms "$work/portable.json" "$own")" "$(median_ms "$work/portable.json" "$peer")")" \
    "$(ratio "$(cpu_ms "$work/portable.json" "$own")" "$(cpu_ms "$work/portable.json" "$peer")")"
done
r=$(ratio "$(median_ms "$work/portable.json" 1)" "$(median_ms "$work/portable.json" 2)")
echo "portable --version / curl --version, wall: $r (target <= 0.5: $(verdict "$r" 0.5 max))"
r=$(ratio "$(median_ms "$work/portable.json" 4)" "$(median_ms "$work/portable.json" 5)")
echo "portable search / curl, plain http, wall: $r (target <= 0.8: $(verdict "$r" 0.8 max))"
r=$(ratio "$(cpu_ms "$work/portable.json" 7)" "$(cpu_ms "$work/portable.json" 8)")
echo "portable search / curl, HTTPS, CPU:       $r (target <= 0.2: $(verdict "$r" 0.2 max))"
printf '%-30s %21s %21s\n' "program size" "$(du -k "$velnor" | cut -f1) kB" "$(du -k "$portable" | cut -f1) kB"
