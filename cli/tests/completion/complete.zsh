#!/usr/bin/env zsh
# Prints, one a line, what zsh's completion offers for a command line, with velnor's completion
# function from the given folder: an interactive zsh on a pseudo-terminal is given the line and a
# Tab, the way a person would type it.
# Usage: complete.zsh COMPLETION_FOLDER 'velnor call '
#
# Nothing here waits for time. Each step waits for a marker that the shell prints when the step is
# over: the line editor is reading (zle-line-init), the Tab's completion has finished. Keys typed
# ahead of the line editor, or during a completion, can be lost or can cut the completion short.
# Each marker is written as "<name${:-}>" in the typed command, so that the terminal's echo of the
# command does not hold the marker itself.
emulate -L zsh
zmodload zsh/zpty
folder=$1
line=$2

zpty velnor_shell zsh -f -i
zpty -w velnor_shell "PS1='' PROMPT='' RPROMPT=''; unsetopt zle_bracketed_paste 2>/dev/null"
zpty -w velnor_shell "fpath=(${(q)folder} \$fpath); autoload -U compinit; compinit -u -D"
# compadd still adds what it is given; it also reports what matched the word being completed.
zpty -w velnor_shell 'compadd() { local -a hits; builtin compadd -A hits "$@"; print -rn -- "<matches${:-}>${(j:|:)hits}</matches>" >/dev/tty; builtin compadd "$@"; }'
zpty -w velnor_shell 'velnor-tab() { zle complete-word; print -rn -- "<tab${:-}-done>" >/dev/tty; }; zle -N velnor-tab'
zpty -w velnor_shell 'velnor-line-ready() { print -rn -- "<line${:-}-ready>" >/dev/tty; }; zle -N zle-line-init velnor-line-ready'
zpty -w velnor_shell "zstyle ':completion:*' menu no; bindkey '^I' velnor-tab"
zpty -w velnor_shell 'print -r -- "<set${:-}-up>"'
zpty -r velnor_shell ignored '*<set-up>*'
# The prompt after the set-up: the line editor now reads every key as it comes.
zpty -r velnor_shell ignored '*<line-ready>*'
zpty -w -n velnor_shell "$line"$'\t'
zpty -r velnor_shell output '*<tab-done>*'
zpty -d velnor_shell

# Every compadd call of that one completion, in order.
while [[ $output == *'<matches>'* ]]; do
  output=${output#*<matches>}
  print -rl -- ${(s:|:)output%%</matches>*}
  output=${output#*</matches>}
done
