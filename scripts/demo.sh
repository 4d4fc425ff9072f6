#!/usr/bin/env bash
# Tries velnor without an account: installs what is missing, builds velnor, starts the demo
# Velnor service on a free loopback port, runs a short tour of real commands against it with the
# service's demo key, and stops the service.
#
# Usage: bash scripts/demo.sh [--keep]
#   --keep   after the tour, keep the service running (until Ctrl-C) to try more commands by hand,
#            velnor login included.
# VELNOR_DEMO_PORT chooses the service's port (default: a free one).
# VELNOR_DEMO_TOKEN_LIFETIME sets how many seconds a sign-in's access token lives (default 3600;
# a few seconds shows velnor renewing the sign-in on every command).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

keep=false
for arg in "$@"; do
  case "$arg" in
    --keep) keep=true ;;
    -h | --help)
      sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "demo: unknown option $arg (try --keep)" >&2
      exit 2
      ;;
  esac
done

echo "== Installing what is missing"
bash scripts/install-deps.sh
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 18 ]; then
  echo "demo: the demo service needs Node.js 18 or later; this machine has $(node --version)." >&2
  exit 1
fi
(cd demo && npm ci --no-audit --no-fund --loglevel=error)

echo "== Building velnor (Release, in build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target velnor -j "$(nproc)"

echo "== Starting the demo service"
work=$(mktemp -d)
service_pid=""
stop_service() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  service_pid=""
}
trap 'stop_service; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

node demo/server.js --port "${VELNOR_DEMO_PORT:-0}" \
  --token-lifetime "${VELNOR_DEMO_TOKEN_LIFETIME:-3600}" >"$work/service.out" 2>"$work/service.log" &
service_pid=$!
address=""
for _ in $(seq 100); do
  address=$(grep -m1 '^http://' "$work/service.out" || true)
  [ -n "$address" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "demo: the demo service did not start:" >&2
  cat "$work/service.log" >&2
  exit 1
fi
key=$(sed -n 's/^Demo key: //p' "$work/service.out")
echo "The demo service listens on $address (its requests are logged in $work/service.log)."

export PATH="$root/build/cli:$PATH"
export VELNOR_SERVER="$address"
export VELNOR_KEY="$key"
unset VELNOR_COMPANY

failures=0
# Prints a command as a person would type it, then runs it.
show() {
  local line="$" word
  for word in "$@"; do
    if [[ "$word" =~ ^[A-Za-z0-9_./:=@,+-]+$ ]]; then line+=" $word"; else line+=" \"$word\""; fi
  done
  printf '\n%s\n' "$line"
  local status=0
  "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "(exit status $status)"
    failures=$((failures + 1))
  fi
}

echo
echo "== A short tour. Every command below is run for real, with:"
echo "   VELNOR_SERVER=$address VELNOR_KEY=<the demo key>"
show velnor tools
show velnor whoami
show velnor search smith
show velnor help create_task
show velnor call create_task --title "Fit the oak handrail" --priority high --estimate-hours 2.5 \
  --tags P-7 --tags stairs
show velnor tasks
show velnor --company "Harbour Lane Bakery" search smith
show velnor invoices --status overdue --json

echo
if [ "$keep" = true ]; then
  cat <<EOF
== The demo service keeps running at $address until you press Ctrl-C.
In another terminal, from $root:

  export PATH="$root/build/cli:\$PATH" VELNOR_SERVER=$address
  export VELNOR_KEY=$key
  velnor tools                      # every tool; then velnor help <tool>
  velnor call log_time --project P-7 --hours 1.5 --billable false
  velnor docs projects P-7          # file links
  velnor call sales_chart --json    # a picture

To sign in through the browser instead of the key:

  unset VELNOR_KEY
  velnor login                      # or: velnor login --no-browser
  velnor whoami
  velnor use "Harbour Lane Bakery"

Requests the service answers are shown below.
EOF
  tail -n 0 -f "$work/service.log" --pid="$service_pid" || true
  wait "$service_pid" 2>/dev/null || true
else
  cat <<EOF
== The tour is over; the demo service is stopped.
To keep it running and try more commands by hand, velnor login included:

  bash scripts/demo.sh --keep

or start the service yourself and point velnor at it:

  node demo/server.js --port 8787 --key demo-key
  export PATH="$root/build/cli:\$PATH" VELNOR_SERVER=http://127.0.0.1:8787 VELNOR_KEY=demo-key
  velnor tools
  unset VELNOR_KEY; velnor login    # signs in through the browser instead
EOF
fi

if [ "$failures" -ne 0 ]; then
  echo "demo: $failures of the tour's commands failed." >&2
  exit 1
fi
