#include "main/shortcuts.hpp"

#include "main/flag_word.hpp"

#include <algorithm>

namespace velnor {
std::expected<std::vector<std::string>, std::string> words_to_flags(
    const Shortcut& shortcut, std::span<const std::string> words) {
  const auto first_flag = std::find_if(words.begin(), words.end(),
                                       [](const std::string& word) { return is_flag_word(word); });
  const std::span<const std::string> plain(words.begin(), first_flag);
  const std::span<const std::string> rest(first_flag, words.end());
  const auto& parameters = shortcut.parameters;

  if (plain.empty()) return std::vector<std::string>(words.begin(), words.end());
  if (parameters.empty()) {
    return std::unexpected("This command takes no words, only flags. \"" + plain.front() +
                           "\" was not expected.");
  }

  std::vector<std::string> flags;
  const std::size_t paired = std::min(plain.size(), parameters.size());
  for (std::size_t i = 0; i < paired; ++i) {
    flags.push_back("--" + std::string(parameters[i]));
    flags.push_back(plain[i]);
  }
  // The last parameter takes every remaining plain word, so "search acme corp" asks for one query.
  if (plain.size() > parameters.size()) {
    std::string& last = flags.back();
    for (std::size_t i = parameters.size(); i < plain.size(); ++i)
      last += " " + plain[i];
  }
  flags.insert(flags.end(), rest.begin(), rest.end());
  return flags;
}

}  // namespace velnor
