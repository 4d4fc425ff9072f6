#pragma once

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// An everyday command that runs one tool, its plain words filling the listed parameters in order.
struct Shortcut {
  std::string_view command;
  std::string_view tool;
  std::span<const std::string_view> parameters;
};

namespace shortcut_parameters {
inline constexpr std::array<std::string_view, 1> query = {"query"};
inline constexpr std::array<std::string_view, 2> table_and_record = {"table", "record_id"};
}  // namespace shortcut_parameters

inline constexpr std::array<Shortcut, 9> SHORTCUTS = {{
    {"whoami", "get_workspace", {}},
    {"workspace", "get_workspace", {}},
    {"companies", "list_companies", {}},
    {"search", "search_records", shortcut_parameters::query},
    {"record", "get_record", shortcut_parameters::table_and_record},
    {"docs", "list_documents", shortcut_parameters::table_and_record},
    {"tasks", "list_tasks", {}},
    {"time", "list_my_time", {}},
    {"invoices", "find_invoices", {}},
}};

// Rewrites a shortcut's words into its tool's flag words: the plain words before the first flag
// fill the parameters, the last one taking all that remain; the flags follow unchanged.
std::expected<std::vector<std::string>, std::string> words_to_flags(
    const Shortcut& shortcut, std::span<const std::string> words);

}  // namespace velnor
