#include "output/tool_list.hpp"

#include "output/json_text.hpp"
#include "output/lower_case.hpp"
#include "output/print_json.hpp"

#include <algorithm>
#include <vector>

namespace velnor {
namespace {

// Names longer than this still print whole; they just do not widen the column further.
constexpr std::size_t max_name_column = 65535;

std::string replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::vector<const Json*> select_tools(const std::vector<Json>& catalogue,
                                      std::optional<std::string_view> word) {
  std::vector<const Json*> selected;
  if (!word) {
    for (const Json& tool : catalogue)
      selected.push_back(&tool);
    return selected;
  }
  for (const Json& tool : catalogue) {
    if (matches_word(tool, *word, {"name", "title"})) selected.push_back(&tool);
  }
  if (!selected.empty()) return selected;
  // Descriptions are searched only when no name or title matches, so that a word naming a tool
  // does not drown it among every tool that mentions the word.
  for (const Json& tool : catalogue) {
    if (matches_word(tool, *word, {"description"})) selected.push_back(&tool);
  }
  return selected;
}

}  // namespace

bool matches_word(const Json& tool, std::string_view word,
                  std::initializer_list<std::string_view> members) {
  const std::string wanted = replaced(full_lower_case(word), '-', '_');
  const std::string wanted_with_spaces = replaced(wanted, '_', ' ');
  for (const auto member : members) {
    const std::string text = full_lower_case(member_text(tool, member));
    if (replaced(text, ' ', '_').find(wanted) != std::string::npos ||
        text.find(wanted_with_spaces) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void print_tool_list(Console& console, const std::vector<Json>& catalogue,
                     std::optional<std::string_view> word, bool json) {
  const auto selected = select_tools(catalogue, word);
  if (json) {
    Json array = Json::array();
    for (const Json* tool : selected)
      array.push_back(*tool);
    print_json(console, array);
    return;
  }
  if (selected.empty()) {
    console.out("No tool matches \"" + std::string(word.value_or("")) +
                "\". See them all with: velnor tools\n");
    return;
  }
  std::size_t width = 0;
  for (const Json* tool : selected)
    width = std::max(width, member_text(*tool, "name").size());
  width = std::min(width, max_name_column);

  std::string text;
  for (const Json* tool : selected) {
    const std::string_view name = member_text(*tool, "name");
    text += name;
    if (name.size() < width) text.append(width - name.size(), ' ');
    text += "  ";
    text += member_text(*tool, "title");
    text += '\n';
    // Rows are padded to the longest name, so the list can be far larger than the catalogue it
    // shows: it leaves in pieces, and memory stays bounded whatever the names are.
    if (text.size() >= output_piece_size) {
      console.out(text);
      text.clear();
    }
  }
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "\n" + std::string.
  text += '\n';
  text += std::to_string(selected.size());
  text += " tools. See what one takes with: velnor help <tool>\n";
  console.out(text);
}

}  // namespace velnor
