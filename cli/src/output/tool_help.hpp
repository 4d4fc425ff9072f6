#pragma once

#include "json/json_document.hpp"
#include "system/console.hpp"

#include <string>

namespace velnor {

// One tool's title, description, parameters and change warning; or with json, the tool object.
void print_tool_help(Console& console, const JsonValue& tool, bool json);

// How a parameter's schema type is shown ("text", "whole number", "integer or string", ...).
std::string type_word(const JsonValue& schema);

}  // namespace velnor
