#!/usr/bin/env bash
# Gives a stripped program the build ID of its own bytes. The linker's build ID hashes the whole
# linked file, debug information included, and that records how each object was compiled: its
# folder, and whether the compiler cache handed the compiler a relative or an absolute path. Two
# builds of the same commit then ship the same code under different IDs. Here the ID is the
# SHA-256 of the stripped program with the ID itself zeroed, cut to the ID's length, so it follows
# from exactly what is shipped. The file keeps its size and layout: only the ID's bytes change.
# Usage: scripts/stable-build-id.sh PROGRAM [OBJCOPY]   (OBJCOPY of the program's architecture)
set -euo pipefail
program=$1
objcopy=${2:-objcopy}
fail() {
  echo "stable-build-id: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
section=.note.gnu.build-id
"$objcopy" --dump-section "$section=$work/note" "$program" "$work/scratch" 2>/dev/null ||
  fail "$program has no $section"
# The note: name size, ID size, type (3: a build ID), "GNU\0", the ID; little-endian on both
# architectures shipped.
header=$(od -An -tx1 -N16 -v "$work/note" | tr -d ' \n')
id_size=$(od -An -tu4 -j4 -N4 "$work/note" | tr -d ' ')
[ "${header:0:8}" = 04000000 ] && [ "${header:16:24}" = 03000000474e5500 ] &&
  [ "$id_size" -ge 8 ] && [ "$id_size" -le 32 ] && [ "$(stat -c %s "$work/note")" -eq $((16 + id_size)) ] ||
  fail "$program's $section is not one GNU build ID note"
# HEX as bytes after the note's header.
note_with() {
  local hex=$1 escaped
  escaped=$(sed 's/../\\x&/g' <<<"$hex")
  { head -c 16 "$work/note"; printf '%b' "$escaped"; } >"$2"
}
size=$(stat -c %s "$program")
note_with "$(printf '%0*d' $((2 * id_size)) 0)" "$work/zeroed"
"$objcopy" --update-section "$section=$work/zeroed" "$program" "$work/zeroed-program"
id=$(sha256sum "$work/zeroed-program" | cut -c1-$((2 * id_size)))
note_with "$id" "$work/final"
"$objcopy" --update-section "$section=$work/final" "$program" "$work/program"
[ "$(stat -c %s "$work/program")" -eq "$size" ] || fail "giving $program its ID changed its size"
cat "$work/program" >"$program"
