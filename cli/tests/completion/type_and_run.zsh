#!/usr/bin/env zsh
# Types command lines into a real interactive shell on a pseudo-terminal, each followed by a Tab,
# then runs the line the completion left, with "velnor" replaced by a function that only shows the
# words it was given. So what the completion put on the line goes through the shell's own parser,
# as Enter would send it, and any command the line holds runs where the test can see it.
# Usage: type_and_run.zsh SHELL SCRIPT FOLDER SERVER LINE [SERVER LINE]...
#   SHELL   bash (with bash-completion), bash-plain (no bash-completion, and no mapfile or
#           readarray, as the bash 3.2 of macOS), zsh or fish
#   SCRIPT  velnor's completion script for that shell (for zsh: the folder that holds _velnor)
#   FOLDER  the shell's working folder
#   SERVER  what VELNOR_SERVER is set to in the shell before the line after it is typed
# For each line it prints "typing: " and the line, "buffer: " and the line as the completion left
# it, then "word: " and each word the shell read from it after "velnor", then "end". A line that
# never ends (a candidate left a quote open) stops the script there, to be killed by its caller.
#
# Nothing here waits for time. Each step waits for a marker that the shell prints when the step is
# over: the line editor is reading (the prompt), the line has run. Each marker is written with
# something that the shell takes out in the typed command (<re''ady>, <set${:-}-up>), so that the
# terminal's echo of the command does not hold the marker itself.
emulate -L zsh
zmodload zsh/zpty
kind=$1 script=$2 folder=$3
shift 3

cd -- $folder || exit 1
case $kind in
  (bash|bash-plain)
    zpty velnor_shell bash --norc --noprofile -i
    zpty -w velnor_shell "PS1='<re''ady>'; PS2=''; bind 'set enable-bracketed-paste off'"
    if [[ $kind == bash ]]; then
      zpty -w velnor_shell 'source /usr/share/bash-completion/bash_completion'
    else
      zpty -w velnor_shell 'enable -n mapfile readarray'
    fi
    zpty -w velnor_shell "source ${(q)script}"
    zpty -w velnor_shell 'show() { for w in "$@"; do printf "<w>%s</w>" "$w"; done; printf "<done>\n"; } >/dev/tty'
    zpty -w velnor_shell 'report() { printf "<buffer>%s</buffer>" "$READLINE_LINE" >/dev/tty; READLINE_LINE="show${READLINE_LINE#velnor}"; }'
    zpty -w velnor_shell "bind -x '\"\\C-x\\C-r\": report'"
    keys=$'\t\C-x\C-r\r'
    set_server='export VELNOR_SERVER='
    ;;
  (zsh)
    zpty velnor_shell zsh -f -i
    zpty -w velnor_shell "PS1='<re''ady>' RPROMPT=''; unsetopt zle_bracketed_paste 2>/dev/null"
    zpty -w velnor_shell "fpath=(${(q)script} \$fpath); autoload -U compinit; compinit -u -D"
    zpty -w velnor_shell "zstyle ':completion:*' menu no"
    zpty -w velnor_shell 'show() { for w; print -rn -- "<w>$w</w>" >/dev/tty; print -r -- "<done>" >/dev/tty }'
    # Keys typed during a completion can cut it short, so one widget completes, shows and runs.
    zpty -w velnor_shell 'velnor-report() { zle complete-word; print -rn -- "<buffer>$BUFFER</buffer>" >/dev/tty; BUFFER="show${BUFFER#velnor}"; zle accept-line }'
    zpty -w velnor_shell "zle -N velnor-report; bindkey '^I' velnor-report"
    keys=$'\t'
    set_server='export VELNOR_SERVER='
    ;;
  (fish)
    zpty velnor_shell fish --no-config -i
    zpty -w velnor_shell 'function fish_prompt; printf "<re%s>" ady; end'
    zpty -w velnor_shell "source ${(q)script}"
    zpty -w velnor_shell 'function show; for w in $argv; printf "<w>%s</w>" $w; end; printf "<done>\n"; end'
    zpty -w velnor_shell 'function report; set -l b (commandline); printf "<buffer>%s</buffer>" "$b" >/dev/tty; commandline -r (string replace -r "^velnor" show -- $b); commandline -f execute; end'
    zpty -w velnor_shell 'bind \cx report'
    keys=$'\t\C-x'
    set_server='set -gx VELNOR_SERVER '
    ;;
  (*)
    print -u2 "unknown shell $kind"
    exit 2
    ;;
esac
zpty -w velnor_shell 'printf "<set%s>" -up'
zpty -r velnor_shell ignored '*<set-up>*'

while (( $# >= 2 )); do
  server=$1 line=$2
  shift 2
  zpty -r velnor_shell ignored '*<ready>*'
  print -r -- "typing: $line"
  zpty -w velnor_shell "$set_server${(q)server}"
  # The prompt after that command: the line editor now reads every key as it comes.
  zpty -r velnor_shell ignored '*<ready>*'
  zpty -w -n velnor_shell "$line$keys"
  zpty -r velnor_shell output '*<done>*'
  buffer=${output#*<buffer>}
  print -r -- "buffer: ${buffer%%</buffer>*}"
  output=${output#*</buffer>}
  while [[ $output == *'<w>'* ]]; do
    output=${output#*<w>}
    print -r -- "word: ${output%%</w>*}"
    output=${output#*</w>}
  done
  print -r -- end
done
zpty -d velnor_shell
