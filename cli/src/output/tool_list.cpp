#include "output/tool_list.hpp"

#include "json/json_members.hpp"
#include "json/json_writer.hpp"
#include "output/lower_case.hpp"
#include "output/print_json.hpp"
#include "system/terminal_text.hpp"

#include <algorithm>

namespace velnor {
namespace {

// Names longer than this still print whole; they just do not widen the column further.
constexpr std::size_t max_name_column = 65535;

std::string replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// Which tools a word selects: those whose name or title holds it or, when none does, those whose
// description does; every tool when there is no word. Asked of each tool in turn, so that no list
// of the selected ones is made: a catalogue can hold millions of tools.
class Selection {
 public:
  Selection(std::span<const JsonValue> catalogue, std::optional<std::string_view> word)
      : word_(word) {
    if (!word_) return;
    // Descriptions are searched only when no name or title matches, so that a word naming a tool
    // does not drown it among every tool that mentions the word.
    by_description_ = std::none_of(catalogue.begin(), catalogue.end(), [this](const auto& tool) {
      return matches_word(tool, *word_, {"name", "title"});
    });
  }

  bool operator()(const JsonValue& tool) const {
    if (!word_) return true;
    if (by_description_) return matches_word(tool, *word_, {"description"});
    return matches_word(tool, *word_, {"name", "title"});
  }

 private:
  std::optional<std::string_view> word_;
  bool by_description_ = false;
};

}  // namespace

bool matches_word(const JsonValue& tool, std::string_view word,
                  std::initializer_list<std::string_view> members) {
  const std::string wanted = replaced(full_lower_case(word), '-', '_');
  const std::string wanted_with_spaces = replaced(wanted, '_', ' ');
  for (const auto member : members) {
    const std::string text = full_lower_case(string_member(tool, member).value_or(""));
    if (replaced(text, ' ', '_').find(wanted) != std::string::npos ||
        text.find(wanted_with_spaces) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void print_tool_list(Console& console, std::span<const JsonValue> catalogue,
                     std::optional<std::string_view> word, bool json) {
  const Selection selected(catalogue, word);
  if (json) {
    print_json_list(console, catalogue, selected);
    return;
  }
  const auto count =
      static_cast<std::size_t>(std::count_if(catalogue.begin(), catalogue.end(), selected));
  if (count == 0) {
    console.out("No tool matches \"" + std::string(word.value_or("")) +
                "\". See them all with: velnor tools\n");
    return;
  }
  std::size_t width = 0;
  for (const JsonValue& tool : catalogue) {
    if (selected(tool))
      width = std::max(width, one_line(string_member(tool, "name").value_or("")).size());
  }
  width = std::min(width, max_name_column);

  std::string text;
  for (const JsonValue& tool : catalogue) {
    if (!selected(tool)) continue;
    // One row for each tool, whatever line breaks the service put into its name or title.
    const std::string name = one_line(string_member(tool, "name").value_or(""));
    text += name;
    if (name.size() < width) text.append(width - name.size(), ' ');
    text += "  ";
    text += one_line(string_member(tool, "title").value_or(""));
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
  text += std::to_string(count);
  text += " tools. See what one takes with: velnor help <tool>\n";
  console.out(text);
}

}  // namespace velnor
