#pragma once

#include <string_view>

namespace velnor::test_support {

// The help text exactly as a person must see it, written out here rather than taken from the
// program, so that a change to the program's text shows up as a failing test.
inline constexpr std::string_view expected_help_text =
    "Velnor from the command line.\n"
    "\n"
    "Sign in\n"
    "  velnor login [--full] [--no-browser]\n"
    "                              Sign in through your browser. --full asks for\n"
    "                              full control rather than everyday work, and\n"
    "                              --no-browser prints the address to open.\n"
    "  velnor logout               Forget this computer's sign in.\n"
    "  velnor whoami               Your company, and what it calls its records.\n"
    "\n"
    "Everyday\n"
    "  velnor search <words>       Find records by name or number.\n"
    "  velnor record <table> <id>  Every field of one record.\n"
    "  velnor docs <table> <id>    The files in a record's documents.\n"
    "  velnor tasks                Your tasks.\n"
    "  velnor time                 The time you recorded this week.\n"
    "  velnor invoices             Find invoices.\n"
    "\n"
    "Everything else\n"
    "  velnor tools [word]         Every tool, or those matching a word.\n"
    "  velnor help <tool>          What a tool does and what it takes.\n"
    "  velnor call <tool> --name value ...\n"
    "                              Run any tool. --input '{...}' gives its\n"
    "                              arguments as JSON.\n"
    "\n"
    "Several companies\n"
    "  velnor companies            The companies this sign in reaches.\n"
    "  velnor use <company>        Run commands in that company from now on.\n"
    "\n"
    "Options, on any command\n"
    "  --json                      Print Velnor's whole answer as JSON.\n"
    "  --company <name>            Run this command in that company.\n"
    "  --server <address>          Another Velnor server (or VELNOR_SERVER).\n"
    "\n"
    "For a script, set VELNOR_KEY to a key made in Velnor under AI, and no\n"
    "browser is needed.";

}  // namespace velnor::test_support
