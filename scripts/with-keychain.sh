#!/usr/bin/env bash
# Runs a command inside a private D-Bus session whose secret service is a fresh, unlocked
# gnome-keyring: the real keychain, with nothing of the user's own in it.
# Usage: scripts/with-keychain.sh COMMAND [ARGS...]
set -euo pipefail

if [ "${VELNOR_KEYCHAIN_SESSION:-}" != "inside" ]; then
  data=$(mktemp -d)
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  trap 'rm -rf "$data" "$runtime"' EXIT
  status=0
  XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="$runtime" VELNOR_KEYCHAIN_SESSION=inside \
    dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

# The daemon must own its name before any client asks for the secret service, or the bus would
# start one of its own without an unlocked collection.
printf '%s' "velnor-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
owner=false
for _ in $(seq 100); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
    owner=true
    break
  fi
  sleep 0.1
done
if [ "$owner" != true ]; then
  echo "with-keychain: the keyring daemon did not start" >&2
  exit 1
fi
daemon_pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
  sed -E 's/.*uint32 ([0-9]+).*/\1/')
export VELNOR_KEYRING_DAEMON_PID="$daemon_pid"
status=0
"$@" || status=$?
kill "$daemon_pid" 2>/dev/null || true
exit "$status"
