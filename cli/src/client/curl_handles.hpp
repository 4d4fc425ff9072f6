#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// libcurl's handles, each released by its own call when its owner ends.
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// An address as libcurl reads it (with `flags`, such as CURLU_GUESS_SCHEME), read against `base`
// when one is given (a redirect's Location against the address it came from); null when libcurl
// does not read it as an address.
CurlUrl parsed_url(std::string_view address, unsigned int flags = 0, std::string_view base = {});

// One part of a parsed address as libcurl gives it; nothing when it has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned int flags = 0);

}  // namespace velnor
