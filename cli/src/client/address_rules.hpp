#pragma once

#include <string_view>

namespace velnor {

// Where a request may go. Plain http is read and altered by every computer on the way, so it is
// allowed only to this computer itself (127.0.0.0/8, ::1, localhost): the demo service and tests.

// True for a host of this computer as libcurl's URL parser gives it: localhost (in any case), an
// IPv4 address in 127.0.0.0/8, or [::1] (an IPv6 address keeps its brackets).
bool is_loopback_host(std::string_view host);

// True when the URL is https, or http to a loopback host; false for anything else, including a URL
// that cannot be read.
bool is_allowed_address(std::string_view url);

// Whether a redirect from `from` to its `location` (absolute or relative) may be followed: never
// from https to http, never to an address that is not allowed, and, when the request's body carries
// a secret, never to another origin (scheme, host and port), since the body travels with the
// redirect.
bool may_follow_redirect(std::string_view from, std::string_view location, bool body_is_secret);

}  // namespace velnor
