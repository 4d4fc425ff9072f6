/*
 * Pins down, as exact text, the address a sign in opens in the browser. One table covers the byte
 * encoding alone; the other test builds a loopback redirect address from a port, feeds it with a
 * client id and a challenge into the full address, and compares the whole string, so the order of
 * the parameters counts too.
 */
#include "main/authorize_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velnor {
namespace {

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  // The length 3 is given for the text with a zero byte because a plain literal would end at that
  // byte and test only "a".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {" ", "%20"},
      {"a/b+c=d", "a%2Fb%2Bc%3Dd"},
      {"%", "%25"},
      {"!*'();:@&=$,?#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%24%2C%3F%23%5B%5D"},
      {"\xc3\xa9", "%C3%A9"},  // each byte of the UTF-8 form, upper-case hex
      {std::string("a\0b", 3), "a%00b"},
      {"\x7f\xff", "%7F%FF"},
      {"http://127.0.0.1:8080/callback", "http%3A%2F%2F127.0.0.1%3A8080%2Fcallback"},
  };
  for (const auto& [text, encoded] : cases)
    EXPECT_EQ(percent_encode(text), encoded) << text;
}

TEST(AuthorizeAddress, IsBuiltExactlyWithTheEncodedParts) {
  // The verifier differs from the other two values, so the full comparison below would fail if it
  // ever got into the address.
  const desktopauth::SignInChallenge made{"verifier-is-never-shown",
                                          "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
                                          "c3RhdGUtb2YtdGhpcy1zaWduLWluLTE"};
  const std::string redirect = redirect_address(49152);
  EXPECT_EQ(redirect, "http://127.0.0.1:49152/callback");
  const std::string expected =
      "https://velnor.test:8443/connect/authorize?response_type=code"
      "&client_id=a%2Fb%2Bc%3D%20d"
      "&redirect_uri=http%3A%2F%2F127.0.0.1%3A49152%2Fcallback"
      "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
      "&code_challenge_method=S256"
      "&state=c3RhdGUtb2YtdGhpcy1zaWduLWluLTE"
      "&resource=https%3A%2F%2Fvelnor.test%3A8443%2Fapi%2Fmcp";
  EXPECT_EQ(authorize_address("https://velnor.test:8443", "a/b+c= d", redirect, made, false),
            expected);
  // Asking for full scope only appends one parameter; everything before it stays the same.
  EXPECT_EQ(authorize_address("https://velnor.test:8443", "a/b+c= d", redirect, made, true),
            expected + "&scope=full");
  // Port 80 is written out although it is the default for http.
  EXPECT_EQ(redirect_address(80), "http://127.0.0.1:80/callback");
}

}  // namespace
}  // namespace velnor
