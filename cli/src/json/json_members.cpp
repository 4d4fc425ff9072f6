#include "json/json_members.hpp"

namespace velnor {

std::optional<std::string_view> string_member(const JsonValue& value, std::string_view name) {
  const JsonValue* found = value.find(name);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->text();
}

std::optional<std::uint64_t> non_negative_integer(const JsonValue& value) {
  // A whole number read is signed only when it is negative.
  if (value.kind() == JsonKind::unsigned_number) return value.as_unsigned();
  return std::nullopt;
}

}  // namespace velnor
