# fish completion for velnor.
# velnor itself says what may come next (`velnor __complete <words>`): its command words and
# options, and after `call`, `help` or a shortcut the tools and flags of the catalogue that the
# signed-in user may run. When velnor cannot reach the service, no tool is offered.

function __velnor_complete
    set -l typed (commandline -opc)
    set -e typed[1]
    set -l current (commandline -ct)
    velnor __complete $typed "$current" 2>/dev/null
end

complete -c velnor -f -a '(__velnor_complete)'
