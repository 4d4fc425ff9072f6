/*
 * Copies variables out of the process's environment; empty and unset stay distinct.
 */
#include "system/environment.hpp"

#include <cstdlib>

namespace velnor {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  // getenv needs the terminating null that a string_view may lack.
  const std::string terminated(name);
  const char* value = std::getenv(terminated.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace velnor
