# bash completion for velnor.
# Offers the command words and the options on any command; after `call` or `help` the names of the
# tools the signed-in user may run, and after `call <tool>` that tool's flags. The tools come from
# `velnor tools --json` and the flags from `velnor help <tool> --json`; when velnor cannot answer
# (not signed in, no connection) nothing is offered.

_velnor_ask() {
  if command -v timeout >/dev/null 2>&1; then
    timeout 10 velnor "$@" 2>/dev/null
  else
    velnor "$@" 2>/dev/null
  fi
}

# The names in the indented JSON list of `velnor tools --json`: each tool's own "name" member sits
# at exactly four spaces.
_velnor_tool_names() {
  _velnor_ask tools --json "$@" | sed -n 's/^    "name": "\([A-Za-z0-9_.-]*\)",\{0,1\}$/\1/p'
}

# The parameter names of one tool: the members of "properties" inside "inputSchema", at exactly six
# spaces in the indented JSON of `velnor help <tool> --json`.
_velnor_tool_flags() {
  _velnor_ask help "$@" --json | sed -n \
    -e '/^  "inputSchema": {$/,/^  [}"]/{' \
    -e '/^    "properties": {$/,/^    }/s/^      "\([A-Za-z0-9_.-]*\)": .*/--\1/p' \
    -e '}'
}

_velnor() {
  local cur words cword
  COMPREPLY=()
  if declare -F _get_comp_words_by_ref >/dev/null; then
    _get_comp_words_by_ref -n =: cur words cword
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
  fi

  local commands="login logout whoami workspace search record docs tasks time invoices tools help
    call companies use version"
  local options="--json --company --server --full --no-browser"

  # The command words typed so far, without the options; the server, so that the catalogue asked
  # for is the one the command will use.
  local -a typed=() server=()
  local i=1 word
  while ((i < cword)); do
    word=${words[i]}
    case $word in
      --server | --company)
        ((i + 1 == cword)) && return 0 # the option's value: nothing sensible to offer
        [[ $word == --server ]] && server=(--server "${words[i + 1]}")
        ((i += 2))
        continue
        ;;
      --server=*) server=("$word") ;;
      --json | --full | --no-browser | --company=*) ;;
      *) typed+=("$word") ;;
    esac
    ((i++))
  done

  local candidates=""
  if ((${#typed[@]} == 0)); then
    candidates=$commands
  elif [[ ${typed[0]} == call || ${typed[0]} == help ]] && ((${#typed[@]} == 1)); then
    [[ $cur == -* ]] || candidates=$(_velnor_tool_names "${server[@]}")
  elif [[ ${typed[0]} == call ]]; then
    candidates="$(_velnor_tool_flags "${typed[1]}" "${server[@]}") --input"
  fi
  [[ $cur == -* ]] && candidates="$candidates $options"

  local IFS=$' \t\n'
  COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
}

complete -F _velnor velnor
