# fish completion for velnor.
# Offers the command words and the options on any command; after `call` or `help` the names of the
# tools the signed-in user may run, and after `call <tool>` that tool's flags. The tools come from
# `velnor tools --json` and the flags from `velnor help <tool> --json`; when velnor cannot answer
# (not signed in, no connection) nothing is offered.

function __velnor_ask
    if command -q timeout
        timeout 10 velnor $argv 2>/dev/null
    else
        velnor $argv 2>/dev/null
    end
end

# The command words typed so far, without the options and their values.
function __velnor_typed
    set -l words (commandline -opc)
    set -e words[1]
    set -l skip 0
    for word in $words
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case --server --company
                set skip 1
            case --json --full --no-browser '--server=*' '--company=*'
            case '*'
                echo $word
        end
    end
end

# The server option as typed, so that the catalogue asked for is the one the command will use.
function __velnor_server
    set -l words (commandline -opc)
    for i in (seq (count $words))
        switch $words[$i]
            case --server
                set -q words[(math $i + 1)]; and echo --server; and echo $words[(math $i + 1)]
            case '--server=*'
                echo $words[$i]
        end
    end | tail -n 2
end

function __velnor_needs_command
    test (count (__velnor_typed)) -eq 0
end

function __velnor_needs_tool
    set -l typed (__velnor_typed)
    test (count $typed) -eq 1; and contains -- $typed[1] call help
end

function __velnor_needs_flag
    set -l typed (__velnor_typed)
    test (count $typed) -ge 2; and test $typed[1] = call
end

# Each tool's own "name" member sits at exactly four spaces in the indented JSON list.
function __velnor_tool_names
    __velnor_ask tools --json (__velnor_server) | string replace -rf '^    "name": "([A-Za-z0-9_.-]*)",?$' '$1'
end

# The members of "properties" inside "inputSchema" sit at exactly six spaces.
function __velnor_tool_flags
    set -l typed (__velnor_typed)
    __velnor_ask help $typed[2] --json (__velnor_server) | sed -n \
        -e '/^  "inputSchema": {$/,/^  [}"]/{' \
        -e '/^    "properties": {$/,/^    }/s/^      "\([A-Za-z0-9_.-]*\)": .*/\1/p' \
        -e '}'
end

complete -c velnor -f
complete -c velnor -n __velnor_needs_command -a 'login logout whoami workspace search record docs tasks time invoices tools help call companies use version'
complete -c velnor -n __velnor_needs_tool -a '(__velnor_tool_names)'
complete -c velnor -n __velnor_needs_flag -l input -x
complete -c velnor -n __velnor_needs_flag -a '(__velnor_tool_flags | string replace -r "^" -- "--")'
complete -c velnor -l json -d 'Print Velnor\'s whole answer as JSON'
complete -c velnor -l company -x -d 'Run this command in that company'
complete -c velnor -l server -x -d 'Another Velnor server'
complete -c velnor -l full -d 'With login: ask for full control'
complete -c velnor -l no-browser -d 'With login: print the address to open'
