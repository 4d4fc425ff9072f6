#pragma once

#include "json/json_value.hpp"
#include "system/console.hpp"

namespace velnor {

// Prints the value in the indented form and one line feed on standard output. A small value leaves
// in one write; a large one in pieces as it is made, so that its text, which deep nesting can make
// many times larger than the answer it came in, is never held whole.
void print_json(Console& console, const Json& value);

}  // namespace velnor
