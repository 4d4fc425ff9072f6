#include "client/address_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

// Which addresses plain http may go to: this computer only, however its name or number is written.
TEST(AddressRules, PlainHttpOnlyToAHostOfThisComputer) {
  const struct {
    std::string address;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8080/api", true},
      {"http://127.255.10.2", true},
      {"http://LocalHost:1", true},
      {"http://[::1]:9", true},
      {"https://velnor.example", true},
      {"http://velnor.example", false},
      {"http://127.0.0.1.example", false},
      {"http://localhost.example", false},
      {"http://128.0.0.1", false},
      {"http://1127.0.0.1", false},
      // Not an IPv4 address at all, so a name that any resolver may answer for.
      {"http://127.0.0.256", false},
      {"http://127.1.300.1", false},
      {"http://[::2]", false},
      {"ftp://127.0.0.1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_allowed_address(c.address), c.allowed) << c.address;
}

// A redirect goes only where a request could have been sent in the first place, never from https
// to http, and a secret body never to another origin (scheme, host and port).
TEST(AddressRules, ARedirectIsFollowedOnlyWhereTheRequestMayGo) {
  const struct {
    std::string from;
    std::string location;
    bool secret;
    bool followed;
  } cases[] = {
      {"https://a.example/api", "/other?x=1", true, true},
      {"https://a.example/api", "https://b.example/x", false, true},
      {"https://a.example/api", "https://b.example/x", true, false},
      {"https://a.example/api", "https://a.example:8443/x", true, false},
      {"https://a.example/api", "http://127.0.0.1:1/x", false, false},
      {"http://127.0.0.1:1/api", "http://localhost:2/x", false, true},
      {"http://127.0.0.1:1/api", "http://localhost:2/x", true, false},
      {"http://127.0.0.1:1/api", "https://a.example/x", false, true},
      {"http://127.0.0.1:1/api", "https://a.example/x", true, false},
      // Plain http to another computer, or another scheme: not where a request may go.
      {"http://127.0.0.1:1/api", "http://a.example/x", false, false},
      {"http://127.0.0.1:1/api", "//a.example/x", false, false},
      {"http://127.0.0.1:1/api", "ftp://127.0.0.1/x", false, false},
      {"http://127.0.0.1:1/api", "http://[::1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_follow_redirect(c.from, c.location, c.secret), c.followed)
        << c.from << " -> " << c.location << (c.secret ? " (secret)" : "");
  }
}

}  // namespace
}  // namespace velnor
