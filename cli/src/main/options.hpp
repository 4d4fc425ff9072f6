#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velnor {

// The options that every command accepts, wherever they stand among the words.
struct GlobalOptions {
  std::optional<std::string> company;
  std::optional<std::string> server;
  bool json = false;
  bool full = false;
  bool no_browser = false;
};

struct ScannedWords {
  GlobalOptions options;
  std::vector<std::string> command_words;
};

// Takes the global options out of the argument words; every other word is a command word, in order.
std::expected<ScannedWords, std::string> scan_options(std::span<const std::string> words);

}  // namespace velnor
