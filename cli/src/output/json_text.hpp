#pragma once

#include "json/json_value.hpp"

#include <string>
#include <string_view>

namespace velnor {

// The indented form that --json prints and that request bodies are sent in: one member or element
// per line, two spaces per level, members in key order, no line feed after the last bracket.
std::string to_pretty_json(const Json& value);

// The same value on one line, with no spaces: for values that stand inside a sentence.
std::string to_compact_json(const Json& value);

// The text of an object member that is a string; the empty text in every other case.
std::string_view member_text(const Json& value, std::string_view key);

}  // namespace velnor
