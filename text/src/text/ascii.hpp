#pragma once

#include <string>
#include <string_view>

namespace ascii {

// Case in the ASCII letters only, whatever the locale: host names, schemes, variable names and
// the words velnor itself reads. Every other byte, those of UTF-8 characters included, is kept.
constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text);

bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace ascii
