#include "client/shown_address.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

// An address in a message keeps everything as written but its password.
TEST(ShownAddress, LeavesOutThePasswordOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://user:pass@127.0.0.1:1", "http://user@127.0.0.1:1"},
      {"https://user:p%40ss:w@velnor.example/base", "https://user@velnor.example/base"},
      {"https://u:@velnor.example", "https://u@velnor.example"},
      {"https://user@velnor.example", "https://user@velnor.example"},
      // The host part ends at the path, query or fragment; an "@" after it is no user's.
      {"https://velnor.example/a:b@c", "https://velnor.example/a:b@c"},
      {"https://velnor.example?x=a:b@c", "https://velnor.example?x=a:b@c"},
      // An unescaped "@" in the password: everything up to the last one before the host goes.
      {"https://u:p@ss@velnor.example", "https://u@velnor.example"},
      {"user:pass@127.0.0.1:1", "user@127.0.0.1:1"},
      {"plain words", "plain words"},
      {"", ""},
  };
  for (const auto& [address, shown] : cases)
    EXPECT_EQ(address_without_password(address), shown) << address;
}

// libcurl's text may quote an address as it was given: no password is left in it, as written or
// decoded.
TEST(ShownAddress, WithoutUserInfoLeavesOutUserAndPassword) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://user:pass@127.0.0.1:1", "http://127.0.0.1:1"},
      {"https://user:p@ss@velnor.example/base", "https://velnor.example/base"},
      {"https://user@velnor.example", "https://velnor.example"},
      {"https://@velnor.example", "https://velnor.example"},
      {"https://velnor.example/a@b?c@d#e@f", "https://velnor.example/a@b?c@d#e@f"},
      {"u:p@velnor.example", "velnor.example"},
      {"https://velnor.example", "https://velnor.example"},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(address_without_user_info(address), expected) << address;
  }
}

TEST(ShownAddress, TextQuotingAnAddressLosesItsPassword) {
  const std::string proxy = "ftp://someone:s%65cret@127.0.0.1:21";
  EXPECT_EQ(without_passwords("Unsupported proxy scheme for '" + proxy + "'", {proxy}),
            "Unsupported proxy scheme for 'ftp://someone@127.0.0.1:21'");
  EXPECT_EQ(without_passwords("said s%65cret, meant secret", {"https://velnor.example", proxy}),
            "said ***, meant ***");
  EXPECT_EQ(without_passwords("nothing secret", {"https://velnor.example", ""}), "nothing secret");
}

}  // namespace
}  // namespace velnor
