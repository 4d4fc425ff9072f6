#!/usr/bin/env bash
# Prints, one a line, what bash's completion offers for a command line, with bash-completion loaded
# and velnor's script from the given file, as bash calls it when Tab is pressed at the line's end.
# Usage: complete.bash SCRIPT 'velnor call '
script=$1
line=$2
source /usr/share/bash-completion/bash_completion
source "$script"
COMP_LINE=$line
COMP_POINT=${#line}
read -ra COMP_WORDS <<<"$line"
[[ $line == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_velnor velnor "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
