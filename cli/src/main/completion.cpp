#include "main/completion.hpp"

#include "json/json_writer.hpp"
#include "main/command_table.hpp"
#include "main/flag_word.hpp"
#include "main/shortcuts.hpp"
#include "output/tool_schema.hpp"
#include "system/terminal_text.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace velnor {
namespace {

// The candidates found so far: only those that begin with the word being completed, each once,
// each one line of text without a control character, which the shell's script quotes as one word.
class Candidates {
 public:
  explicit Candidates(std::string_view typed) : typed_(typed) {}

  void add(std::string_view candidate) {
    if (candidate.empty() || !candidate.starts_with(typed_) || !holds_no_controls(candidate)) {
      return;
    }
    if (!seen_.insert(std::string(candidate)).second) return;
    found_.emplace_back(candidate);
  }

  // A tool's name or a flag's value from the catalogue. One that begins with "--" is left out: on
  // the line it would be read as an option or a flag (--server=..., the next flag), never as the
  // name or value it stands for.
  void add_named(std::string_view candidate) {
    if (!is_flag_word(candidate)) add(candidate);
  }

  std::vector<std::string> take() && { return std::move(found_); }

 private:
  std::string_view typed_;
  std::set<std::string, std::less<>> seen_;
  std::vector<std::string> found_;
};

// The options of every command, each left out once it is on the line: a repeated flag changes
// nothing, and a repeated --company or --server only replaces the one before.
void add_global_options(Candidates& out, const GlobalOptions& given) {
  if (!given.json) out.add("--json");
  if (!given.company) out.add("--company");
  if (!given.server) out.add("--server");
  if (!given.full) out.add("--full");
  if (!given.no_browser) out.add("--no-browser");
}

// The catalogue's tools, fetched once, on first need.
class LazyTools {
 public:
  LazyTools(const ToolSource& source, const GlobalOptions& options)
      : source_(source), options_(options) {}

  std::span<const JsonValue> all() {
    if (!tools_) tools_ = source_(options_);
    return *tools_;
  }

  const JsonValue* find(std::string_view name) {
    for (const JsonValue& tool : all()) {
      const JsonValue* found = tool.find("name");
      if (found != nullptr && found->is_string() && found->text() == name) return &tool;
    }
    return nullptr;
  }

 private:
  const ToolSource& source_;
  const GlobalOptions& options_;
  std::optional<std::span<const JsonValue>> tools_;
};

// Where the walk over a tool's flag words ended, read the way the flags are converted: a flag
// without "=" takes the next word as its value unless that word is itself a flag, and --input
// takes the next word whatever it is.
struct FlagState {
  std::set<std::string, std::less<>> given;  // keys already on the line
  std::optional<std::string> awaiting;       // the key whose value the next word may be
  bool awaiting_input = false;               // the next word is --input's JSON
};

FlagState walk_flags(std::span<const std::string> flag_words) {
  FlagState state;
  for (const std::string& word : flag_words) {
    if (state.awaiting_input) {
      state.awaiting_input = false;
      continue;
    }
    if (!is_flag_word(word)) {
      state.awaiting.reset();  // a value, or a stray word the run will refuse
      continue;
    }
    const std::string_view body = std::string_view(word).substr(2);
    const std::size_t equals = body.find('=');
    const std::string key = flag_key(body.substr(0, equals));
    state.awaiting.reset();
    if (key == "input") {
      state.awaiting_input = equals == std::string_view::npos;
      continue;
    }
    state.given.insert(key);
    if (equals == std::string_view::npos) state.awaiting = key;
  }
  return state;
}

void add_allowed_values(Candidates& out, const JsonValue& property) {
  const JsonValue* values = allowed_values(property);
  if (values == nullptr) return;
  for (const JsonValue& value : values->elements()) {
    out.add_named(value.is_string() ? std::string(value.text()) : to_compact_json(value));
  }
}

// After a tool's name: its flags, or the allowed values of the flag just typed.
void add_tool_flags(Candidates& out, LazyTools& tools, std::string_view tool_name,
                    std::span<const std::string> flag_words, std::string_view current) {
  const FlagState state = walk_flags(flag_words);
  if (state.awaiting_input) return;  // JSON is for the person to write
  const JsonValue* tool = tools.find(tool_name);
  const JsonValue* properties = tool == nullptr ? nullptr : schema_properties(input_schema(*tool));

  // A word that does not begin with "-" right after a flag without its value is that value. A
  // boolean flag needs none, so its next word may as well be the next flag.
  if (state.awaiting && !current.starts_with("-")) {
    const JsonValue* property = properties == nullptr ? nullptr : properties->find(*state.awaiting);
    if (property == nullptr) return;
    if (value_type(*property) != "boolean") {
      add_allowed_values(out, *property);
      return;
    }
  }
  if (properties != nullptr) {
    for (const JsonMember& member : properties->members()) {
      // A parameter that no flag word names as itself is given in --input, never offered.
      if (!is_flag_key(member.key)) continue;
      // A list takes its flag again for each item; any other flag is given once.
      if (state.given.contains(member.key) && value_type(member.value) != "array") continue;
      out.add("--" + std::string(member.key));
    }
  }
  out.add("--input");
}

const Shortcut* find_shortcut(std::string_view word) {
  const auto found = std::find_if(SHORTCUTS.begin(), SHORTCUTS.end(),
                                  [&](const Shortcut& s) { return s.command == word; });
  return found == SHORTCUTS.end() ? nullptr : &*found;
}

}  // namespace

std::vector<std::string> completion_candidates(std::span<const std::string> typed,
                                               const ToolSource& tools) {
  const std::string current = typed.empty() ? std::string() : typed.back();
  const auto before = typed.empty() ? typed : typed.first(typed.size() - 1);
  Candidates out(current);
  // The value of an option is for the person to type.
  if (current.starts_with("--company=") || current.starts_with("--server=")) return {};
  const auto scanned = scan_options(before);
  if (!scanned) return {};  // the line ends in --company or --server: this word is its value

  const bool dashed = current.starts_with("-");
  if (dashed) add_global_options(out, scanned->options);
  const std::vector<std::string>& words = scanned->command_words;
  LazyTools catalogue(tools, scanned->options);

  if (words.empty()) {
    for (const std::string_view word : command_table_words()) {
      // -h and --version are offered only to a word that begins with "-".
      if (word.starts_with("-") && !dashed) continue;
      out.add(word);
    }
    return std::move(out).take();
  }

  const std::string_view command = words.front();
  const auto rest = std::span<const std::string>(words).subspan(1);
  if ((command == "call" || command == "help") && rest.empty()) {
    if (dashed) return std::move(out).take();
    for (const JsonValue& tool : catalogue.all()) {
      if (const JsonValue* name = tool.find("name"); name != nullptr && name->is_string()) {
        out.add_named(name->text());
      }
    }
  } else if (command == "call") {
    add_tool_flags(out, catalogue, rest.front(), rest.subspan(1), current);
  } else if (const Shortcut* shortcut = find_shortcut(command)) {
    // Plain words come first and fill the shortcut's parameters; once a flag is typed (or the word
    // begins with "-") the tool's flags follow, less those the plain words already filled.
    const bool in_flags = dashed || std::any_of(rest.begin(), rest.end(), [](const auto& word) {
                            return is_flag_word(word);
                          });
    if (!in_flags) return std::move(out).take();
    auto flags = words_to_flags(*shortcut, rest);
    if (!flags) {
      const auto first_flag = std::find_if(rest.begin(), rest.end(),
                                           [](const auto& word) { return is_flag_word(word); });
      flags = std::vector<std::string>(first_flag, rest.end());
    }
    add_tool_flags(out, catalogue, shortcut->tool, *flags, current);
  }
  return std::move(out).take();
}

}  // namespace velnor
