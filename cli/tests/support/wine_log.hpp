#pragma once

#include "support/run_velnor.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::test_support {

// Under Wine, a rare start of a Windows program can end with nothing on either stream. To find out
// why, the scripts that run the tests under Wine keep Wine's error lines on (WINEDEBUG=err+all)
// and name a log file in VELNOR_WINE_LOG. The lines Wine writes of its own are then taken out of
// what the program wrote to standard error, so that the tests still see only the program's own
// text, and kept in the log with the command they came from; so is every run that failed without
// a word. Without the variable this does nothing.
void set_aside_wine_lines(const std::vector<std::string>& argv, RunResult& result);

// How many times a command is made again when Wine failed it before or after the program's own
// work (below): often enough that a rare failure of Wine's does not fail a test, few enough that
// one failing every time still does.
inline constexpr int times_made_again_under_wine = 3;

// The exit status Wine ends a process with when standard error shows that Wine could not set it
// up, before any of the program ran; nothing when it shows no such failure. Two are known: the
// memory every Windows process shares with the system (at a fixed address) could not be mapped
// (status 1), and one of Wine's own DLLs that the program imports would not initialize (status 66,
// the low byte of STATUS_DLL_INIT_FAILED). velnor and the test helpers ship no DLL of their own, so
// every DLL such a line names is Wine's.
std::optional<int> wine_start_failure_status(std::string_view standard_error);
// Notes in the log (when there is one) that Wine failed to set up the program and it was started
// again.
void note_wine_start_failure(const std::vector<std::string>& argv, std::string_view standard_error);

// Whether the process ended after the program had done its work, but the C library's loader on the
// Linux side of Wine failed one of its own checks while unloading, so that the program's exit
// status was lost (status 127). Seen rarely under Wine; a command whose action can be repeated
// without harm may be run again.
bool lost_its_status_at_exit(const RunResult& result);
// Notes in the log (when there is one) that a command lost its status and was run again.
void note_lost_status(const std::vector<std::string>& argv, std::string_view standard_error);

}  // namespace velnor::test_support
