#include "client/running_tls_library.hpp"

#include "client/tls_library.hpp"

#include <curl/curl.h>

namespace velnor {

std::expected<void, std::string> check_tls_library(std::string_view libcurl_tls) {
  // A libcurl built with more than one TLS library names the ones not in use in parentheses, so
  // the one in use is the name that starts the text.
  const TlsLibraryName expected = built_for_tls_library();
  if (libcurl_tls.starts_with(expected.prefix)) return {};
  // Shown in the message: keep it short and printable, whatever the library says.
  std::string shown;
  for (const char c : libcurl_tls.substr(0, 60)) {
    shown += c >= 0x20 && c < 0x7F ? c : '?';
  }
  if (shown.empty()) shown = "no TLS library";
  return std::unexpected("This velnor was built for a libcurl that uses " +
                         std::string(expected.shown) + ", but the libcurl it runs with uses " +
                         shown + ". Reinstall velnor with the libcurl it was built for.");
}

std::expected<void, std::string> check_running_tls_library() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return check_tls_library(info != nullptr && info->ssl_version != nullptr ? info->ssl_version
                                                                           : "");
}

}  // namespace velnor
