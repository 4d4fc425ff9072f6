#pragma once

#include "json/json_value.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace velnor {

// A value the program builds itself and may change: a request's body, a tool's arguments. Objects
// keep their members in ascending byte order of the keys; numbers keep the unsigned, signed and
// floating kinds. What the service answers is read into a `JsonDocument` instead, which is far
// smaller and read-only.
using Json = nlohmann::json;

// A value read, as one the program may change and build on: for the small texts of the user's that
// become part of a tool's arguments (a flag's JSON, --input). Reads by `read_json_document`'s
// rules; running out of memory throws std::bad_alloc, as building the copy does.
std::optional<Json> read_json(std::string_view text);

// An owned copy of a value read, to build on or compare with built ones.
Json owned_json(const JsonValue& value);

}  // namespace velnor
