/*
 * Looks variables up by name and narrows their values to usable text.
 */
#include "system/environment.hpp"

#include "text/utf8.hpp"

namespace velnor {

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  const auto found = variables_.find(name);
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> nonempty_text_variable(const Environment& env, std::string_view name) {
  auto value = env.get(name);
  // Unset, empty and malformed values all read as nothing, so callers need one check.
  if (!value || value->empty() || !utf8::is_valid(*value)) return std::nullopt;
  return value;
}

}  // namespace velnor
