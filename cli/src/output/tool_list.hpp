#pragma once

#include "json/json_document.hpp"
#include "system/console.hpp"

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace velnor {

// The catalogue as aligned rows of name and title, narrowed by a word; or with json, the array of
// the selected tool objects, printed from the catalogue itself.
void print_tool_list(Console& console, std::span<const JsonValue> catalogue,
                     std::optional<std::string_view> word, bool json);

// True when the word (case-insensitively, "-", "_" and " " alike) occurs in one of the members.
bool matches_word(const JsonValue& tool, std::string_view word,
                  std::initializer_list<std::string_view> members);

}  // namespace velnor
