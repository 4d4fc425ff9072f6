#include "main/options.hpp"

#include "text/utf8.hpp"

#include <string_view>

namespace velnor {

std::expected<ScannedWords, std::string> scan_options(std::span<const std::string> words) {
  // Every message and request is UTF-8; a word in another encoding would be sent mangled. The
  // values of --server and --company are words too, so every word is looked at, not only those
  // the scan below stops on.
  for (const std::string& word : words) {
    if (!utf8::is_valid(word)) {
      return std::unexpected(
          "A word on the command line is not valid UTF-8 text. Type it again in UTF-8.");
    }
  }
  ScannedWords scanned;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--json") {
      scanned.options.json = true;
    } else if (word == "--full") {
      scanned.options.full = true;
    } else if (word == "--no-browser") {
      scanned.options.no_browser = true;
    } else if (word == "--server") {
      if (i + 1 == words.size()) return std::unexpected("--server needs an address after it.");
      scanned.options.server = words[++i];
    } else if (word == "--company") {
      if (i + 1 == words.size()) {
        return std::unexpected("--company needs a company's name after it.");
      }
      scanned.options.company = words[++i];
    } else if (word.starts_with("--company=")) {
      scanned.options.company = std::string(word.substr(10));
    } else if (word.starts_with("--server=")) {
      scanned.options.server = std::string(word.substr(9));
    } else {
      scanned.command_words.emplace_back(word);
    }
  }
  return scanned;
}

}  // namespace velnor
