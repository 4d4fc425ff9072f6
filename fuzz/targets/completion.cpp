// The completion engine, with a catalogue and typed words both random: the catalogue comes from the
// service, the words from the shell. The input's first line is the catalogue's JSON text, each
// further line one typed word, the last the word being completed. Whatever they hold, every
// candidate is a word the shell's script can quote as one: one line of UTF-8 without a control
// character, beginning with the word being completed, offered once; none that the command line
// would read as an option, a flag's value or a flag for another parameter; and the catalogue is
// asked for at most once.
#include "main/completion.hpp"
#include "check.hpp"
#include "json/json_document.hpp"
#include "main/options.hpp"
#include "output/tool_schema.hpp"
#include "system/terminal_text.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The words velnor offers of its own, which begin with "--" and are no tool's flag.
constexpr std::array<std::string_view, 8> own_dashed_words = {
    "--json", "--company", "--server", "--full", "--no-browser", "--help", "--version", "--input"};

// Written out here rather than taken from the program, so that a fault there cannot hide itself:
// a C0 control (line feed and tab included), DEL, or a C1 control in UTF-8 (C2 80..C2 9F).
bool holds_a_control_byte(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && at + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[at + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = lines_of(input);
  const std::string catalogue_text = lines.front();
  std::vector<std::string> typed(lines.begin() + 1, lines.end());
  if (typed.size() > 32) return 0;
  // The shell hands velnor UTF-8 words; any other word stops the completion before it begins.
  for (const std::string& word : typed) {
    if (!utf8::is_valid(word)) return 0;
  }

  const auto document = velnor::read_json_document(catalogue_text);
  const velnor::JsonValue* tools = nullptr;
  if (document) {
    tools = document->root().is_array() ? &document->root() : document->root().find("tools");
  }
  int fetches = 0;
  const velnor::ToolSource source =
      [&](const velnor::GlobalOptions&) -> std::span<const velnor::JsonValue> {
    ++fetches;
    if (tools == nullptr || !tools->is_array()) return {};
    return tools->elements();
  };
  const std::vector<std::string> candidates = velnor::completion_candidates(typed, source);

  FUZZ_CHECK(fetches <= 1);
  const std::string current = typed.empty() ? std::string() : typed.back();
  std::set<std::string, std::less<>> seen;
  for (const std::string& candidate : candidates) {
    FUZZ_CHECK(!candidate.empty());
    FUZZ_CHECK(utf8::is_valid(candidate));
    FUZZ_CHECK(!holds_a_control_byte(candidate));
    FUZZ_CHECK(velnor::holds_no_controls(candidate));
    FUZZ_CHECK(candidate.starts_with(current));
    FUZZ_CHECK(seen.insert(candidate).second);
    // Any word but velnor's own is, on the line, only itself: never an option such as
    // --server=..., and where it begins with "--", a flag that names its parameter as itself.
    if (std::find(own_dashed_words.begin(), own_dashed_words.end(), candidate) !=
        own_dashed_words.end()) {
      continue;
    }
    if (candidate.starts_with("--")) {
      const std::string_view key = std::string_view(candidate).substr(2);
      FUZZ_CHECK(velnor::is_flag_key(key));
      FUZZ_CHECK(!key.empty() && key.find_first_of("=- ") == std::string_view::npos);
    }
    const std::array<std::string, 1> alone = {candidate};
    const auto scanned = velnor::scan_options(alone);
    FUZZ_CHECK(scanned && scanned->command_words.size() == 1);
  }
  return 0;
}
