#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace velnor {

// Numbers beyond the double range, by their offset in the text, with the double each reads as.
using OutOfRangeNumbers = std::map<std::size_t, double>;

// How many numbers beyond the double range a text may hold; one with more is refused.
inline constexpr int max_out_of_range_numbers = 64;

// Whether the text may hold a number beyond the double range: an exponent of three digits or more,
// or a run of 300 digits (the shortest integer beyond the range has 309). Cheap to ask, and rarely
// so, since the text is then read once more for each such number.
bool may_hold_out_of_range_number(std::string_view text);

// The parser refuses a number beyond the double range even when it hands numbers over as text.
// Each such number is replaced in the text by "0" and spaces of the same length, so that every
// offset stays, and put in `found` by its offset with the double strtod makes of its text: an
// infinity of its sign (or zero, for "0e400"). False when the text is not JSON for another reason,
// nests too deeply, or holds more than `max_out_of_range_numbers` of them.
bool replace_out_of_range_numbers(std::string& text, OutOfRangeNumbers& found);

}  // namespace velnor
