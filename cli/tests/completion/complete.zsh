#!/usr/bin/env zsh
# Prints, one a line, what zsh's completion offers for a command line, with velnor's completion
# function from the given folder: an interactive zsh on a pseudo-terminal is given the line and a
# Tab, the way a person would type it.
# Usage: complete.zsh COMPLETION_FOLDER 'velnor call '
emulate -L zsh
zmodload zsh/zpty
folder=$1
line=$2

zpty velnor_shell zsh -f -i
zpty -w velnor_shell "PS1='' PROMPT='' RPROMPT=''; unsetopt zle_bracketed_paste 2>/dev/null"
zpty -w velnor_shell "fpath=(${(q)folder} \$fpath); autoload -U compinit; compinit -u -D"
# compadd still adds what it is given; it also reports what matched the word being completed.
zpty -w velnor_shell 'compadd() { local -a hits; builtin compadd -A hits "$@"; print -rn -- "<matches>${(j:|:)hits}</matches>" >/dev/tty; builtin compadd "$@"; }'
zpty -w velnor_shell "zstyle ':completion:*' menu no; bindkey '^I' complete-word"
zpty -w velnor_shell "print -r -- '<ready>'"
zpty -r velnor_shell ready '*<ready>*'
zpty -r velnor_shell ready '*<ready>*'
zpty -w -n velnor_shell "$line"$'\t'
# Abandon the line and mark the end, so that a Tab that offered nothing is seen too.
zpty -w -n velnor_shell $'\C-u'
zpty -w velnor_shell "print -r -- '<done>'"
zpty -r velnor_shell output '*<done>*'
zpty -r velnor_shell output2 '*<done>*'
zpty -d velnor_shell
if [[ $output$output2 == *'<matches>'* ]]; then
  all=$output$output2
  all=${all#*<matches>}
  all=${all%%</matches>*}
  print -rl -- ${(s:|:)all}
fi
