#pragma once

#include "json/json_value.hpp"
#include "json/lifetimebound.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velnor {

// Reading the members of an object that came from outside: a reader takes what it needs and
// treats a missing or mistyped member as absent, never as a failure of its own.

// The member's text when the value is an object and the member is a string; nothing otherwise.
std::optional<std::string_view> string_member(const JsonValue& value VELNOR_LIFETIMEBOUND,
                                              std::string_view name);

// A JSON integer from 0 to the largest unsigned 64-bit number, however it was read; a fraction,
// an exponent, a sign or quotes make it something else.
std::optional<std::uint64_t> non_negative_integer(const JsonValue& value);

}  // namespace velnor
