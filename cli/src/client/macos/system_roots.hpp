#pragma once

#include <string>
#include <vector>

namespace velnor {

// The roots that macOS's trust settings make trusted for TLS servers, as DER certificates: those
// of the system, admin and user trust-settings domains whose settings for the SSL policy (or for
// every policy) say "trust as root". Read with Keychain Services, which ask nothing of the person.
std::vector<std::string> system_root_certificates_der();

}  // namespace velnor
