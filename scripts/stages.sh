# shellcheck shell=bash
# Sourced by scripts/test.sh: runs the steps of a test run as named stages and, when the run ends
# (passed or not), prints a table of each stage's wall time, how its compiles went in the compiler
# cache, and which of the slow-to-build caches outside the clone it found.
#
#   stage NAME COMMAND [ARGS...]   runs the command as the stage NAME; its status is the command's
#
# A script that a stage runs reports a cache it looked for by appending one line, "WHAT: found" or
# "WHAT: built", to the file VELNOR_CACHE_REPORT names (scripts/cache-report.sh).

stages_folder=$(mktemp -d)
stages_started=$SECONDS
export VELNOR_CACHE_REPORT="$stages_folder/caches"
: >"$VELNOR_CACHE_REPORT"
# The compiler cache counts as found when it already held objects before this run.
if [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" -gt 0 ] 2>/dev/null; then
  echo "compiler cache: found" >>"$VELNOR_CACHE_REPORT"
else
  echo "compiler cache: empty" >>"$VELNOR_CACHE_REPORT"
fi

# The compiler cache's counters of one stage, as "hits/compiles", or "-" when it compiled nothing.
stage_compiles() {
  local log=$1 hits calls
  [ -s "$log" ] || { echo -; return 0; }
  hits=$(CCACHE_STATSLOG="$log" ccache --show-log-stats 2>/dev/null | awk '$1 == "Hits:" { print $2; exit }')
  calls=$(CCACHE_STATSLOG="$log" ccache --show-log-stats 2>/dev/null |
    awk '$1 == "Cacheable" { print $5; exit }')
  echo "${hits:-0}/${calls:-0}"
}

stage() {
  local name=$1 started=$SECONDS status=0 index
  shift
  index=$(find "$stages_folder" -name 'stage-*.name' | wc -l)
  printf '%s\n' "$name" >"$stages_folder/stage-$index.name"
  CCACHE_STATSLOG="$stages_folder/stage-$index.ccache" "$@" || status=$?
  printf '%s %s\n' "$((SECONDS - started))" "$status" >"$stages_folder/stage-$index"
  return "$status"
}

stages_report() {
  local status=$? file index name seconds result compiles
  # The run may be ending on a failure: the table is printed whatever a line of it says.
  set +e
  printf '\n== where the time went\n'
  printf '%-58s %8s  %-8s %s\n' stage seconds result "compiles from cache"
  for file in $(find "$stages_folder" -name 'stage-*.name' | sort -t- -k2 -n); do
    index=${file%.name}
    name=$(cat "$file")
    if [ -f "$index" ]; then
      read -r seconds result <"$index"
      [ "$result" = 0 ] && result=passed || result=FAILED
    else
      seconds=-
      result="not done"
    fi
    compiles=$(stage_compiles "$index.ccache")
    printf '%-58s %8s  %-8s %s\n' "$name" "$seconds" "$result" "$compiles"
  done
  printf '%-58s %8s\n' "whole run" "$((SECONDS - stages_started))"
  if [ -s "$VELNOR_CACHE_REPORT" ]; then
    printf 'caches outside the clone: %s\n' "$(paste -sd ';' "$VELNOR_CACHE_REPORT" | sed 's/;/; /g')"
  fi
  rm -rf "$stages_folder"
  return "$status"
}
trap stages_report EXIT
