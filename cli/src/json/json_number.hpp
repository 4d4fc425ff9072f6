#pragma once

#include "json/json_value.hpp"
#include "json/lifetimebound.hpp"

#include <array>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace velnor {

// The length of the JSON number at the start of the text: an optional minus, a zero or digits not
// starting with zero, an optional fraction and an optional exponent. Zero when none starts there.
std::size_t json_number_length(std::string_view text);

// The text a double is written as: the shortest digits that read back as the same double, laid
// out in plain decimal notation when the first significant digit's power of ten is from -5 to 15,
// and in scientific notation otherwise; a whole number keeps ".0", so that it reads back as a
// double. Not finite: "null". Held in place, since the writer makes one for every double it writes.
class JsonDoubleText {
 public:
  explicit JsonDoubleText(double value);
  [[nodiscard]] std::string_view view() const VELNOR_LIFETIMEBOUND {
    return {bytes_.data(), size_};
  }

 private:
  void add(std::string_view run);
  void add(std::size_t count, char c);

  // A sign, "0." and five zeros, and 17 digits; or a sign, 17 digits, a point and "e-324".
  std::array<char, 32> bytes_{};
  std::size_t size_ = 0;
};

// A double as a value read.
inline JsonValue json_double_value(double value) {
  JsonValue made;
  made.kind_ = JsonKind::double_number;
  made.data_.double_number = value;
  return made;
}

// The value of a number's text, which has passed the JSON number grammar: without a fraction or
// an exponent and within 64 bits it is an integer (unsigned, or signed when negative), and
// otherwise a double. Defined here, where the parser's events are handled, since every number of
// an answer passes through it.
inline JsonValue json_number_value(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  JsonValue made;
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (text.starts_with('-')) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        // "-0" is the unsigned zero: signed integers are kept for negative numbers only, so
        // that the value writes as 0 and reads back as the same kind.
        if (value == 0) {
          made.kind_ = JsonKind::unsigned_number;
          return made;
        }
        made.kind_ = JsonKind::signed_number;
        made.data_.signed_number = value;
        return made;
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        made.kind_ = JsonKind::unsigned_number;
        made.data_.unsigned_number = value;
        return made;
      }
    }
  }
  // strtod reads exactly the text, correctly rounded, with "." as the decimal point since the
  // program never sets a locale. (from_chars would do as well, but it brings a memory-resource
  // runtime into the program for its rare slow path.) A value too small for a double reads as
  // zero; one too large as an infinite double, so that one out-of-range number does not make the
  // whole answer unreadable (the writers give it as null, and a field that needs a finite number
  // treats it as unusable).
  const std::string terminated(text);
  return json_double_value(std::strtod(terminated.c_str(), nullptr));
}

}  // namespace velnor
