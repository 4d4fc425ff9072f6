#pragma once

#include "json/lifetimebound.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// A number taken out of the text before parsing: where it stood, and the double it reads as.
struct ReplacedNumber {
  std::size_t offset;
  double value;
};

// The numbers taken out of a text, in the order they stood.
using OutOfRangeNumbers = std::vector<ReplacedNumber>;

// Whether the text may hold a number beyond the double range: an exponent of three digits or more,
// or a run of 300 digits (the shortest integer beyond the range has 309). Cheap to ask, and rarely
// so, since the text is then gone through once more.
bool may_hold_out_of_range_number(std::string_view text);

// The parser refuses a number beyond the double range even when it hands numbers over as text, and
// stops there. So before parsing, every number that may be one (a positive exponent of three digits
// or more, or 300 digits before the point) is replaced in the text by "0" and spaces of the same
// length, so that every offset stays, and added to `found` with the double strtod makes of its
// text: an infinity of its sign, or the number itself when it is within the range after all
// ("1e308", "0e400"). That is the value the number would have had if read, so nothing else changes.
//
// One pass, outside strings, taking only a whole number token that stands where a value may: after
// the start, "[", ",", ":" or white space, and before the end, "]", "}", "," or white space. A
// number stands as a value only there, so every one the parser would stop at is replaced; and a
// token so placed becomes another such token, so a text that is not JSON stays refused.
void replace_out_of_range_numbers(std::string& text, OutOfRangeNumbers& found);

// The double a number replaced at this offset reads as; nothing when none was.
const ReplacedNumber* find_replaced_number(const OutOfRangeNumbers& found VELNOR_LIFETIMEBOUND,
                                           std::size_t offset);

}  // namespace velnor
