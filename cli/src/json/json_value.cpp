/*
 * Finds an object's member by binary search, relying on the members being sorted by key.
 */
#include "json/json_value.hpp"

#include <algorithm>

namespace velnor {

const JsonValue* JsonValue::find(std::string_view key) const {
  const auto all = members();
  const auto found = std::lower_bound(
      all.begin(), all.end(), key,
      [](const JsonMember& member, std::string_view wanted) { return member.key < wanted; });
  // The search stops at the first key not less than `key`, which may be a different one.
  if (found == all.end() || found->key != key) return nullptr;
  return &found->value;
}

}  // namespace velnor
