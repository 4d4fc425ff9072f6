#!/usr/bin/env bash
# Locks the default collection of the secret service on the session bus, as a person would by
# locking the keyring: its items stay, but nobody can read them until it is unlocked.
set -euo pipefail
collection=$(gdbus call --session --dest org.freedesktop.secrets \
  --object-path /org/freedesktop/secrets --method org.freedesktop.Secret.Service.ReadAlias \
  default | sed -E "s/.*objectpath '([^']+)'.*/\1/")
gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.Secret.Service.Lock "['$collection']" >/dev/null
