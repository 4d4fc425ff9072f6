#pragma once

#include <string_view>

namespace velnor {

// The help text, without its final line break.
extern const std::string_view help_text;

}  // namespace velnor
