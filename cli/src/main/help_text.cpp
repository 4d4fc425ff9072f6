/*
 * Holds the general help as one constant text, written by hand: a command added to the command
 * table does not appear here by itself. The header's extern declaration must be included, since a
 * const at namespace scope is otherwise private to its own file and would not link elsewhere.
 */
#include "main/help_text.hpp"

namespace velnor {

// A raw literal prints exactly as laid out, so the text starts right after the opening parenthesis
// to avoid a blank first line. Descriptions start 30 characters in; a longer command puts its
// description on the next line.
const std::string_view help_text = R"(Velnor from the command line.

Sign in
  velnor login [--full] [--no-browser]
                              Sign in through your browser. --full asks for
                              full control rather than everyday work, and
                              --no-browser prints the address to open.
  velnor logout               Forget this computer's sign in.
  velnor whoami               Your company, and what it calls its records.

Everyday
  velnor search <words>       Find records by name or number.
  velnor record <table> <id>  Every field of one record.
  velnor docs <table> <id>    The files in a record's documents.
  velnor tasks                Your tasks.
  velnor time                 The time you recorded this week.
  velnor invoices             Find invoices.

Everything else
  velnor tools [word]         Every tool, or those matching a word.
  velnor help <tool>          What a tool does and what it takes.
  velnor call <tool> --name value ...
                              Run any tool. --input '{...}' gives its
                              arguments as JSON.

Several companies
  velnor companies            The companies this sign in reaches.
  velnor use <company>        Run commands in that company from now on.

Options, on any command
  --json                      Print Velnor's whole answer as JSON.
  --company <name>            Run this command in that company.
  --server <address>          Another Velnor server (or VELNOR_SERVER).

For a script, set VELNOR_KEY to a key made in Velnor under AI, and no
browser is needed.)";

}  // namespace velnor
