#pragma once

#include "json/json_arena.hpp"
#include "json/json_out_of_range.hpp"
#include "json/json_value.hpp"

#include <optional>
#include <string>

namespace velnor {

// Reads the text in place into values: strings are decoded inside the text itself, where their
// values then point, and the elements of each array and the members of each object are placed side
// by side in the arenas when the container closes, an object's members sorted by key with the
// later of a repeated key kept. A number found at an offset in `out_of_range` reads as the double
// given there. Gives the root, or nothing when the text is not JSON (a lone surrogate in a string
// included) or nests deeper than `max_json_nesting`; running out of memory throws std::bad_alloc.
// The text must hold no zero byte, since the parser takes one for its end.
std::optional<JsonValue> build_json_tree(std::string& text, Arena<JsonValue>& elements,
                                         Arena<JsonMember>& members,
                                         const OutOfRangeNumbers& out_of_range);

}  // namespace velnor
