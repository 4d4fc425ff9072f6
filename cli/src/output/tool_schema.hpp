#pragma once

#include "json/json_document.hpp"
#include "json/lifetimebound.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// A tool's input schema, read the one way that both the flag conversion and the tool help use, so
// that a parameter can never be typed one way and described another. Each reader takes what it
// needs and treats a missing or mistyped member as absent.

// The tool's "inputSchema" member as it is, or JSON null when the tool has none.
const JsonValue& input_schema(const JsonValue& tool VELNOR_LIFETIMEBOUND);

// The schema's "properties" object (parameter name to property schema); nothing when the schema
// has no property list at all.
const JsonValue* schema_properties(const JsonValue& schema VELNOR_LIFETIMEBOUND);

// The string items of the schema's "required" array, in the array's order.
std::vector<std::string_view> required_names(const JsonValue& schema VELNOR_LIFETIMEBOUND);

// True when the name is one of the schema's required names.
bool is_required(const JsonValue& schema, std::string_view name);

// The type names a property declares: its "type" string, or the strings of a "type" list other
// than "null" (possibly none). Nothing when "type" is missing or neither a string nor a list.
std::optional<std::vector<std::string>> declared_types(const JsonValue& property);

// The type a flag's value is converted to: the first declared type, "string" when there is none.
std::string value_type(const JsonValue& property);

// The schema each item of an "array" property is converted by: its "items", or JSON null.
const JsonValue& item_schema(const JsonValue& property VELNOR_LIFETIMEBOUND);

// The property's "enum" array, or nothing.
const JsonValue* allowed_values(const JsonValue& property VELNOR_LIFETIMEBOUND);

// The allowed values as a person reads them, on one line: a string as its bare text with its line
// breaks and controls as spaces, any other value as compact JSON, joined by ", ".
std::string allowed_values_text(const JsonValue& values);

// Whether the flag word "--" + key names this parameter and nothing else, so that it may be shown,
// offered and typed as a flag: a key that is not empty and holds no "=" (the value would begin
// there), no dash (a flag's dashes become underscores, and a leading one would make it another
// option), no white space or control character (a shell would split it or a terminal act on it),
// and is none of the words the command line takes before a tool sees them: input (the JSON of
// several parameters) and the options json, full and server. Any other parameter is reached
// through --input.
bool is_flag_key(std::string_view key);

// The property's "description" text, or nothing.
std::optional<std::string_view> property_description(
    const JsonValue& property VELNOR_LIFETIMEBOUND);

}  // namespace velnor
