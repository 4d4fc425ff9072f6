#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace velnor {

// Every answer of the service is held as one of these. Objects keep their members in ascending
// byte order of the keys; numbers keep the unsigned, signed and floating kinds they were read as.
using Json = nlohmann::json;

// Reads exactly one JSON value from the text, allowing only space, tab, line feed and carriage
// return around it. Gives nothing when the text is not valid UTF-8 JSON, has anything after the
// value, or nests deeper than a real answer ever would. A repeated key keeps the later value.
std::optional<Json> read_json(std::string_view text);

// The same reading of a text that is not needed afterwards: its strings are decoded in place, so
// a large answer is not held twice while it is read. The text is left with unspecified contents.
std::optional<Json> read_json_in_place(std::string& text);

}  // namespace velnor
