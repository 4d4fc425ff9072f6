#pragma once

#include <string>

namespace velnor::test_support {

// The text between "&<name>=" and the next "&" (or the end of the line) in a sign-in address.
std::string query_value(const std::string& address, const std::string& name);

// Sends the browser's request for the target to the loopback callback on this port, as the
// browser would after the sign-in, and gives the whole answer ("(refused)" when nothing listens).
// A velnor that does not answer, one stopped for reading its terminal say, ends the wait for the
// answer after 30 seconds with what came by then.
std::string send_redirect(int port, const std::string& target);

}  // namespace velnor::test_support
