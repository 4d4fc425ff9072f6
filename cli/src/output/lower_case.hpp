#pragma once

#include <string>
#include <string_view>

namespace velnor {

// Full Unicode lower-casing of UTF-8 text: the simple mapping of every code point, plus the two
// places where the full mapping differs from it (U+0130 becomes "i" and a combining dot above, and
// a capital sigma that ends a word becomes the final sigma). Bytes that are not valid UTF-8 are
// kept as they are.
std::string full_lower_case(std::string_view text);

}  // namespace velnor
