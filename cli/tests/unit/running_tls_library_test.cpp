#include "client/running_tls_library.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

// libcurl names its TLS library in curl_version_info's ssl_version; only the one this program was
// built for (OpenSSL of the same major version here) is taken.
TEST(RunningTlsLibrary, OnlyTheTlsLibraryTheProgramWasBuiltForIsTaken) {
  const struct {
    const char* libcurl_tls;
    bool taken;
  } cases[] = {
      {"OpenSSL/3.0.19", true},
      {"OpenSSL/3.2.1", true},
      {"OpenSSL/1.1.1w", false},
      {"LibreSSL/3.3.6", false},
      {"SecureTransport", false},
      {"(SecureTransport) OpenSSL/3.0.19", false},  // OpenSSL built in but not the one in use
      {"OpenSSL/3.0.19 (SecureTransport)", true},
      {"Schannel", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_tls_library(c.libcurl_tls).has_value(), c.taken) << c.libcurl_tls;
  }
  EXPECT_EQ(check_tls_library("LibreSSL/3.3.6").error(),
            "This velnor was built for a libcurl that uses OpenSSL 3, but the libcurl it runs with "
            "uses LibreSSL/3.3.6. Reinstall velnor with the libcurl it was built for.");
  EXPECT_TRUE(check_running_tls_library().has_value());
}

}  // namespace
}  // namespace velnor
