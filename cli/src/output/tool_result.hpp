#pragma once

#include "json/json_document.hpp"
#include "system/console.hpp"

#include <optional>
#include <string>

namespace velnor {

// Prints a tool result as text (or with json, the whole result): on standard output, or on
// standard error when the result reports an error. Gives the exit status (0, or 1 for an error).
int print_tool_result(Console& console, const JsonValue& result, bool json);

// The readable text of a result's content items, one empty line between them.
std::string render_content(const JsonValue& result);

// One content item's text; nothing for an item that has none to show.
std::optional<std::string> render_item(const JsonValue& item);

}  // namespace velnor
