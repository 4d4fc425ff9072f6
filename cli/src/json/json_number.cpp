/*
 * Measures the JSON number at the start of a text, and writes a double as JSON text. For the
 * writing, to_chars supplies the shortest digits and the exponent, which are then laid out in
 * plain or scientific notation. Both add() overloads append at size_ without checking for room, so
 * every layout must fit in bytes_.
 */
#include "json/json_number.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velnor {

std::size_t json_number_length(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&text, &at] {
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    return at - first;
  };
  if (at < text.size() && text[at] == '-') ++at;
  // A leading zero ends the integer part: "012" gives 1, and the caller must look at what follows.
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (digits() == 0) {
    return 0;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    // A point without digits voids the whole number: "1." gives 0, not 1.
    if (digits() == 0) return 0;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return 0;
  }
  return at;
}

void JsonDoubleText::add(std::string_view run) {
  run.copy(bytes_.data() + size_, run.size());
  size_ += run.size();
}

void JsonDoubleText::add(std::size_t count, char c) {
  std::fill_n(bytes_.data() + size_, count, c);
  size_ += count;
}

JsonDoubleText::JsonDoubleText(double value) {
  if (!std::isfinite(value)) {
    add("null");
    return;
  }
  // The sign bit, unlike a comparison with zero, also keeps the minus of "-0.0".
  if (std::signbit(value)) add("-");
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0) {
    add("0.0");
    return;
  }
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                          std::chars_format::scientific);
  (void)error;  // 32 bytes always hold a double in scientific form
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const auto e_at = scientific.find('e');
  std::array<char, 20> digit_bytes{};
  std::size_t digit_count = 0;
  for (const char c : scientific.substr(0, e_at)) {
    if (c != '.') digit_bytes[digit_count++] = c;
  }
  const std::string_view digits(digit_bytes.data(), digit_count);
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(scientific.data() + e_at + 1 + (scientific[e_at + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      add("0.");
      // 0.00123 has digits "123" and exponent -3, so two zeros follow the point.
      add(static_cast<std::size_t>(-exponent - 1), '0');
      add(digits);
    } else {
      const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
      // 1500 has digits "15" and exponent 3: four integer digits, so two zeros are added, then
      // ".0".
      if (digits.size() <= integer_digits) {
        add(digits);
        add(integer_digits - digits.size(), '0');
        add(".0");
      } else {
        add(digits.substr(0, integer_digits));
        add(".");
        add(digits.substr(integer_digits));
      }
    }
    return;
  }
  add(digits.substr(0, 1));
  if (digits.size() > 1) {
    add(".");
    add(digits.substr(1));
  }
  // The exponent is written again without padding: to_chars gives "1e-07", this gives "1e-7".
  add(exponent < 0 ? "e-" : "e+");
  std::array<char, 8> exponent_digits{};
  const auto exponent_end =
      std::to_chars(exponent_digits.data(), exponent_digits.data() + exponent_digits.size(),
                    std::abs(exponent))
          .ptr;
  add(std::string_view(exponent_digits.data(),
                       static_cast<std::size_t>(exponent_end - exponent_digits.data())));
}

}  // namespace velnor
