#!/usr/bin/env fish
# Prints, one a line, what fish's completion offers for a command line, with velnor's script from
# the given file (descriptions left out).
# Usage: complete.fish SCRIPT 'velnor call '
source $argv[1]
complete -C $argv[2] | string replace -r '\t.*' ''
true  # nothing offered is an answer too
