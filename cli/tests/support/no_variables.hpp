#pragma once

#include "system/environment.hpp"

namespace velnor::test_support {

// An environment in which no variable is set, for code under test that reads one.
inline const MapEnvironment no_variables;

}  // namespace velnor::test_support
