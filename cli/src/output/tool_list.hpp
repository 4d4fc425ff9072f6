#pragma once

#include "json/json_value.hpp"
#include "system/console.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace velnor {

// The catalogue as aligned rows of name and title, narrowed by a word; or with json, the array of
// the selected tool objects.
void print_tool_list(Console& console, const std::vector<Json>& catalogue,
                     std::optional<std::string_view> word, bool json);

// True when the word (case-insensitively, "-", "_" and " " alike) occurs in one of the members.
bool matches_word(const Json& tool, std::string_view word,
                  std::initializer_list<std::string_view> members);

}  // namespace velnor
