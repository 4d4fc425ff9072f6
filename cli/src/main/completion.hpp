#pragma once

#include "json/json_document.hpp"
#include "main/options.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// The hidden first word with which a shell's completion script asks velnor what may come next:
// velnor __complete <the words typed after "velnor", the last one the word being completed>.
inline constexpr std::string_view complete_word = "__complete";

// The tools of the catalogue of the server that the typed options name, or none when velnor cannot
// get them (nobody signed in, no connection). Asked at most once, and only when a tool's name or
// flags are wanted.
using ToolSource = std::function<std::span<const JsonValue>(const GlobalOptions&)>;

// What may stand in place of the last typed word: command words, options, tool names or a tool's
// flags and values, each beginning with what that word already holds, in the order found and
// without repeats. A candidate is one line without a control character (it may hold a space or any
// character a shell gives a meaning to: the shell's script quotes it as one word); no tool name or
// value begins with "--", and every flag offered names its parameter as itself (is_flag_key).
std::vector<std::string> completion_candidates(std::span<const std::string> typed,
                                               const ToolSource& tools);

}  // namespace velnor
