#pragma once

#include "support/run_velnor.hpp"

#include <string>
#include <vector>

namespace velnor::test_support {

// Under Wine, a rare start of a Windows program can end with nothing on either stream. To find out
// why, the scripts that run the tests under Wine keep Wine's error lines on (WINEDEBUG=err+all)
// and name a log file in VELNOR_WINE_LOG. The lines Wine writes of its own are then taken out of
// what the program wrote to standard error, so that the tests still see only the program's own
// text, and kept in the log with the command they came from; so is every run that failed without
// a word. Without the variable this does nothing.
void set_aside_wine_lines(const std::vector<std::string>& argv, RunResult& result);

}  // namespace velnor::test_support
