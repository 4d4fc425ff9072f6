#pragma once

#include <string>
#include <string_view>

namespace velnor::test_support {

// The line that follows the could-not-reach message when the certificate presented chains to no
// root the program trusts (and only then: an expired certificate or one for another name gets
// none).
inline constexpr std::string_view untrusted_certificate_line =
    "The certificate presented was not trusted: velnor trusts only the roots built into it. Add "
    "yours with VELNOR_EXTRA_CA_CERTS=<PEM file>, or this computer's with VELNOR_USE_SYSTEM_CA=1.";

// The could-not-reach message as a certificate refused for want of a trusted root ends in.
inline std::string with_untrusted_certificate_line(const std::string& unreachable) {
  return unreachable + "\n" + std::string(untrusted_certificate_line);
}

}  // namespace velnor::test_support
