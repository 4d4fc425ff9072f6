# shellcheck shell=bash
# Sourced by the scripts that keep what is slow to build in a cache outside the clone: says, for
# the table scripts/test.sh prints at its end, whether this run found it or had to build it.
# Usage: cache_report "WHAT" found|built
cache_report() {
  if [ -n "${VELNOR_CACHE_REPORT:-}" ]; then
    echo "$1: $2" >>"$VELNOR_CACHE_REPORT"
  fi
}

# Runs a script that prints the folder of a cache entry it made or found (and leaves a file "done"
# in it), reports which of the two it was, and prints the folder.
# Usage: cached_folder "WHAT" COMMAND [ARGS...]
cached_folder() {
  local what=$1 started folder
  shift
  started=$(date +%s)
  folder=$("$@") || return 1
  if [ "$(stat -c %Y "$folder/done")" -lt "$started" ]; then
    cache_report "$what" found
  else
    cache_report "$what" built
  fi
  echo "$folder"
}
