# fish completion for velnor.
# velnor itself says what may come next (`velnor __complete <words>`): its command words and
# options, and after `call`, `help` or a shortcut the tools and flags of the catalogue that the
# signed-in user may run. When velnor cannot reach the service, no tool is offered.

# fish quotes what it puts on the line, but for a "~" at the start of a word, which it leaves to
# become the home folder; a candidate that begins with one is not offered.
function __velnor_complete
    set -l typed (commandline -opc)
    set -e typed[1]
    set -l current (commandline -ct)
    velnor __complete $typed "$current" 2>/dev/null | string match -v -- '~*'
end

complete -c velnor -f -a '(__velnor_complete)'
