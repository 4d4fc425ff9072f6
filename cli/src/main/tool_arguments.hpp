#pragma once

#include "json/built_object.hpp"
#include "json/owned_json.hpp"
#include "system/input_files.hpp"

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velnor {

// Turns a tool's flag words into its arguments object, typed by the tool's input schema. The first
// wrong word ends the walk with a message that names the flag and, where it helps, the flags the
// tool takes. `files` gives what `--input @file` and `--input -` name; the members of --input are
// held as read, not copied.
std::expected<BuiltObject, std::string> build_arguments(const JsonValue& schema,
                                                        std::string_view tool,
                                                        std::span<const std::string> words,
                                                        const InputFiles& files);

// The most `--input @file` and `--input -` read: as much as the service may answer with.
inline constexpr std::size_t max_input_text = 10 * 1024 * 1024;

// One flag's value text as the JSON value its property schema asks for (null: a plain string).
std::expected<Json, std::string> convert_value(std::string_view key, std::string_view text,
                                               const JsonValue& property);

// The tool's flags as "--a, --b", or "nothing" when it takes none. Parameters that no flag word can
// name (is_flag_key) are not listed; when there are any, the list ends with --input.
std::string flag_list(const JsonValue& schema);

}  // namespace velnor
