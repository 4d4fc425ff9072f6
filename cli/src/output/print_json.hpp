#pragma once

#include "json/json_document.hpp"
#include "system/console.hpp"

#include <functional>
#include <span>

namespace velnor {

// Prints the value in the indented form and one line feed on standard output. A small value leaves
// in one write; a large one in pieces as it is made, so that its text, which deep nesting can make
// many times larger than the answer it came in, is never held whole.
void print_json(Console& console, const JsonValue& value);

// The same for an array of those values that `include` takes, printed where they stand without
// copying them.
void print_json_list(Console& console, std::span<const JsonValue> values,
                     const std::function<bool(const JsonValue&)>& include);

}  // namespace velnor
