/*
 * Folds and compares whole strings byte by byte through the one-character lower; texts of
 * different lengths are never equal.
 */
#include "text/ascii.hpp"

#include <algorithm>

namespace ascii {

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    c = lower(c);
  return lowered;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace ascii
