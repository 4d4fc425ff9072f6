/*
 * Checks how resolve_credential chooses what to sign in with: a usable VELNOR_KEY wins, otherwise
 * the keychain entry for the given server is used, and failing both there is one error.
 * bearer_text then turns either kind of credential into the token text.
 */
#include "client/credential.hpp"
#include "support/memory_keychain.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

// The company lets the equality checks show that the whole record comes back, not just its token.
const Saved stored_with_company{"c", "stored-token", "r", 1, "Acme"};

TEST(Credential, KeyIsTrimmedOfUnicodeWhiteSpaceAndThenTheKeychainIsNotRead) {
  const std::pair<std::string, std::string> cases[] = {
      {"k1", "k1"},
      {"k1\n", "k1"},
      {" \t k 1 \r\n", "k 1"},
      {"\u00a0\u3000key\u2029\u0085", "key"},
      {"\u200bkey", "\u200bkey"},  // a zero-width space is not white space
      {"ключ\u2003", "ключ"},
  };
  // The keychain holds a valid sign-in in each case, so zero reads proves the key took precedence.
  // Only the ends are trimmed: " \t k 1 \r\n" keeps its inner space.
  for (const auto& [value, key] : cases) {
    test_support::MemoryKeychain keychain;
    keychain.entries["https://s"] = saved_json(stored_with_company);
    const MapEnvironment env({{"VELNOR_KEY", value}});
    const auto credential = resolve_credential(env, keychain, "https://s");
    ASSERT_TRUE(credential) << value;
    EXPECT_EQ(*credential, Credential(KeyCredential{key})) << value;
    EXPECT_EQ(bearer_text(*credential), key);
    EXPECT_EQ(keychain.reads, 0);
  }
}

TEST(Credential, AnEmptyBlankOrInvalidKeyFallsBackToTheStoredSignIn) {
  // The last value is not valid UTF-8, so the whole key is passed over rather than cut down to
  // "k".
  for (const std::string value : {"", "   ", "\n", "\u2028\t", "k\xff"}) {
    test_support::MemoryKeychain keychain;
    keychain.entries["https://s"] = saved_json(stored_with_company);
    const MapEnvironment env({{"VELNOR_KEY", value}});
    const auto credential = resolve_credential(env, keychain, "https://s");
    ASSERT_TRUE(credential) << value;
    EXPECT_EQ(*credential, Credential(stored_with_company));
    EXPECT_EQ(bearer_text(*credential), "stored-token");
  }
}

TEST(Credential, NobodySignedInIsOneMessage) {
  test_support::MemoryKeychain keychain;
  keychain.entries["https://other"] = saved_json(stored_with_company);
  // An unreadable entry is treated like an absent one, and another server's sign-in is never
  // borrowed.
  keychain.entries["https://s"] = "{not json";
  for (const std::string_view server : {"https://s", "https://none"}) {
    const auto credential = resolve_credential(MapEnvironment{}, keychain, server);
    ASSERT_FALSE(credential);
    EXPECT_EQ(credential.error(),
              "You are not signed in to Velnor on this computer. Sign in with: velnor login");
  }
}

}  // namespace
}  // namespace velnor
