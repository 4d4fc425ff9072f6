/*
 * Checks the PKCE values from the encoding upwards: base64url on known pairs, the S256 challenge
 * on a fixed verifier, then two fresh sets, whose random parts are judged by length, alphabet and
 * difference.
 */
#include "lib/challenge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace desktopauth {
namespace {

// An empty text passes, so the sizes are checked separately.
bool url_safe(const std::string& text) {
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

TEST(Base64Url, UsesTheUrlSafeAlphabetWithoutPadding) {
  // Lengths 0 to 5 cover each remainder modulo 3: one byte left over gives two characters, two
  // give three.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"\xfb\xff", "-_8"},  // the two characters that
                                                                      // differ from the standard
                                                                      // alphabet
  };
  for (const auto& [text, encoded] : cases) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(base64url(bytes), encoded) << text;
  }
}

TEST(Challenge, IsTheS256FormOfTheVerifier) {
  // The worked example of the PKCE standard.
  EXPECT_EQ(s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Challenge, MakesFreshValuesOfTheRightShape) {
  const auto first = make_challenge();
  const auto second = make_challenge();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  for (const auto* made : {&*first, &*second}) {
    // 32 bytes encode to 43 characters without padding: ten groups of three give 40, the two bytes
    // left over give 3.
    EXPECT_EQ(made->verifier.size(), 43u);
    EXPECT_EQ(made->challenge.size(), 43u);
    EXPECT_EQ(made->state.size(), 32u);
    EXPECT_TRUE(url_safe(made->verifier));
    EXPECT_TRUE(url_safe(made->challenge));
    EXPECT_TRUE(url_safe(made->state));
    EXPECT_EQ(made->challenge, s256_challenge(made->verifier));
  }
  EXPECT_NE(first->verifier, second->verifier);
  EXPECT_NE(first->state, second->state);
  // The state must not be a copy of the verifier's start, so it is compared with as many
  // characters of it.
  EXPECT_NE(first->verifier.substr(0, 32), first->state);
}

}  // namespace
}  // namespace desktopauth
