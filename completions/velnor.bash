# bash completion for velnor.
# velnor itself says what may come next (`velnor __complete <words>`): its command words and
# options, and after `call`, `help` or a shortcut the tools and flags of the catalogue that the
# signed-in user may run. When velnor cannot reach the service, no tool is offered.

_velnor() {
  local cur words cword
  if declare -F _get_comp_words_by_ref >/dev/null; then
    _get_comp_words_by_ref -n =: cur words cword
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
  fi
  mapfile -t COMPREPLY < <(velnor __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null)
  declare -F __ltrim_colon_completions >/dev/null && __ltrim_colon_completions "$cur"
  return 0
}

complete -F _velnor velnor
