#pragma once

#include <string_view>

namespace velnor {

// A flag name stands in a word of at least two characters that begins with "--"; a single "-"
// starts an ordinary value such as -3.
constexpr bool is_flag_word(std::string_view word) {
  return word.size() >= 2 && word.starts_with("--");
}

}  // namespace velnor
