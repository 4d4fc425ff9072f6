/*
 * Wraps libcurl's URL parser so that handles and text come back in owning C++ types.
 */
#include "client/curl_handles.hpp"

namespace velnor {

CurlUrl parsed_url(std::string_view address, unsigned int flags, std::string_view base) {
  CurlUrl url(curl_url());
  if (!url) return nullptr;
  // The base must be set first: libcurl then resolves a relative address against it, so "z" on a
  // base path "/x/y" gives "/x/z".
  if (!base.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), flags) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned int flags) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  // libcurl allocated this text, so it is copied before curl_free releases it.
  std::string copy(text);
  curl_free(text);
  return copy;
}

}  // namespace velnor
