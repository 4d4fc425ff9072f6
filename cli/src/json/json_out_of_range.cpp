#include "json/json_out_of_range.hpp"

#include "json/json_number.hpp"

#include <algorithm>
#include <cstdlib>

namespace velnor {
namespace {

// The parser stops at a number with 309 digits before its point (the shortest integer beyond the
// double range) or a positive exponent above 308; what is looked for is a little wider.
constexpr std::size_t many_digits = 300;
constexpr std::size_t many_exponent_digits = 3;

}  // namespace

bool may_hold_out_of_range_number(std::string_view text) {
  std::size_t digits = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      if (++digits >= many_digits) return true;
      continue;
    }
    digits = 0;
    if (c == 'e' || c == 'E') {
      std::size_t next = at + 1;
      if (next < text.size() && text[next] == '+') ++next;
      std::size_t exponent_digits = 0;
      while (next + exponent_digits < text.size() && text[next + exponent_digits] >= '0' &&
             text[next + exponent_digits] <= '9') {
        ++exponent_digits;
      }
      if (exponent_digits >= many_exponent_digits) return true;
    }
  }
  return false;
}

namespace {

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool may_precede_a_value(char c) {
  return c == '[' || c == ',' || c == ':' || is_white_space(c);
}

bool may_follow_a_value(char c) {
  return c == ']' || c == '}' || c == ',' || is_white_space(c);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a number, which keeps to JSON's grammar, may be beyond the double range: 300 digits
// before the point, or a positive exponent of three digits.
bool may_be_out_of_range(std::string_view number) {
  const std::size_t first_digit = number.starts_with('-') ? 1 : 0;
  std::size_t integer_end = first_digit;
  while (integer_end < number.size() && is_digit(number[integer_end]))
    ++integer_end;
  if (integer_end - first_digit >= many_digits) return true;
  const std::size_t exponent = number.find_first_of("eE", integer_end);
  if (exponent == std::string_view::npos || number[exponent + 1] == '-') return false;
  const std::size_t exponent_digits = number.size() - exponent - 1 - (number[exponent + 1] == '+');
  return exponent_digits >= many_exponent_digits;
}

}  // namespace

void replace_out_of_range_numbers(std::string& text, OutOfRangeNumbers& found) {
  bool in_string = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\') {
        ++at;  // the escaped character, a quote included
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c != '-' && !is_digit(c)) continue;
    const std::size_t length = json_number_length(std::string_view(text).substr(at));
    const std::size_t end = at + length;
    const bool stands_as_a_value = length > 0 && (at == 0 || may_precede_a_value(text[at - 1])) &&
                                   (end == text.size() || may_follow_a_value(text[end]));
    if (stands_as_a_value && may_be_out_of_range(std::string_view(text).substr(at, length))) {
      const std::string number = text.substr(at, length);
      found.push_back(ReplacedNumber{at, std::strtod(number.c_str(), nullptr)});
      text[at] = '0';
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    }
    // The rest of a number, or of what only looks like the start of one, is no new token.
    at = std::max(end, at + 1) - 1;
  }
}

const ReplacedNumber* find_replaced_number(const OutOfRangeNumbers& found, std::size_t offset) {
  const auto at = std::lower_bound(
      found.begin(), found.end(), offset,
      [](const ReplacedNumber& number, std::size_t wanted) { return number.offset < wanted; });
  if (at == found.end() || at->offset != offset) return nullptr;
  return &*at;
}

}  // namespace velnor
