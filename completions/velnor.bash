# bash completion for velnor.
# velnor itself says what may come next (`velnor __complete <words>`): its command words and
# options, and after `call`, `help` or a shortcut the tools and flags of the catalogue that the
# signed-in user may run. When velnor cannot reach the service, no tool is offered.
#
# The candidates come from the service's catalogue, so each is quoted before bash puts it on the
# line: whatever a tool, flag or value is called, it stays one word and never becomes a command.
# Written for bash 3.2 as well (the bash of macOS): no mapfile, no associative arrays.

_velnor() {
  local cur words cword candidate quoted
  if declare -F _get_comp_words_by_ref >/dev/null; then
    _get_comp_words_by_ref -n =: cur words cword
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
  fi
  COMPREPLY=()
  while IFS= read -r candidate; do
    printf -v quoted '%q' "$candidate"
    COMPREPLY+=("$quoted")
  done < <(velnor __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null)
  declare -F __ltrim_colon_completions >/dev/null && __ltrim_colon_completions "$cur"
  return 0
}

complete -F _velnor velnor
