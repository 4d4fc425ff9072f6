#pragma once

#include <string>
#include <string_view>

namespace velnor {

// A flag name stands in a word of at least two characters that begins with "--"; a single "-"
// starts an ordinary value such as -3.
constexpr bool is_flag_word(std::string_view word) {
  return word.size() >= 2 && word.starts_with("--");
}

// The key a flag name stands for: --record-id and --record_id are the same parameter.
inline std::string flag_key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c == '-') c = '_';
  }
  return key;
}

}  // namespace velnor
