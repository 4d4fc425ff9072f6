// Built and run at configure time (cmake/CheckTlsLibrary.cmake): does libcurl run on OpenSSL,
// the TLS library velnor's own code hands its trusted roots to? A libcurl on another TLS library
// would be given OpenSSL objects it does not know. Prints what both say, and exits 0 when they
// agree.
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

int main() {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  const char* curl_tls = curl != nullptr && curl->ssl_version != nullptr ? curl->ssl_version : "";
  std::printf("libcurl's TLS library: %s\nvelnor's OpenSSL: %s\n", curl_tls[0] ? curl_tls : "none",
              OpenSSL_version(OPENSSL_VERSION));
  // libcurl names its one TLS library "OpenSSL/<version>"; a build with several names the ones
  // not in use in parentheses, and other libraries by their own names (LibreSSL, BoringSSL,
  // SecureTransport). The major version must be the program's.
  char expected[32];
  std::snprintf(expected, sizeof expected, "OpenSSL/%u.", OPENSSL_version_major());
  return std::strncmp(curl_tls, expected, std::strlen(expected)) == 0 ? 0 : 1;
}
