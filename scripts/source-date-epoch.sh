#!/usr/bin/env bash
# Prints the time every release archive records as its files' time (SOURCE_DATE_EPOCH, in seconds
# since 1970): the one a caller set, else the time of the commit being built, so that two builds of
# the same commit make the same archives, whenever and wherever they run. A source tree without git
# (an exported tarball, whose files all carry the commit's time) gives the time of its newest file.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  [[ $SOURCE_DATE_EPOCH =~ ^[0-9]{1,12}$ ]] || {
    echo "source-date-epoch: SOURCE_DATE_EPOCH is not a number of seconds: '$SOURCE_DATE_EPOCH'" >&2
    exit 1
  }
  echo "$SOURCE_DATE_EPOCH"
# Only this tree's own git counts, not that of a repository it was unpacked inside.
elif [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ] &&
  time=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$time" ]; then
  echo "$time"
else
  find . \( -name '.git' -o -name 'build*' -o -name node_modules \) -prune -o -type f -printf '%T@\n' |
    sort -n | tail -1 | cut -d. -f1
fi
