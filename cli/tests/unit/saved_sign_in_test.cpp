/*
 * Checks the text form a sign-in has in the keychain, and the functions that read, write, look up
 * and delete it there. saved_json writes one exact text, while parse_saved takes members in
 * another order or spacing but turns a text that breaks a rule into std::nullopt. The later tests
 * pass such texts through a MemoryKeychain keyed by server address, including one with stray
 * members and a store that refuses.
 */
#include "client/saved_sign_in.hpp"
#include "support/memory_keychain.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(SavedText, IsWrittenInItsOneExactForm) {
  // Members keep their order and have no spaces between them. A missing company is left out, but
  // an empty one is written as an empty string, so the two stay apart. Quotes, backslashes and
  // control characters are escaped, while letters such as Å stay plain UTF-8.
  const std::pair<Saved, std::string_view> cases[] = {
      {{"c1", "at", "rt", 1700000000, std::nullopt},
       R"({"client_id":"c1","access_token":"at","refresh_token":"rt","expires_at":1700000000})"},
      {{"c", "a", "r", 0, "Acme Trading"},
       R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":0,"company":"Acme Trading"})"},
      {{"c", "a\"b\\c", "r\n\t\x01\x1f", 18446744073709551615u, ""},
       R"({"client_id":"c","access_token":"a\"b\\c","refresh_token":"r\n\t\u0001\u001f","expires_at":18446744073709551615,"company":""})"},
      {{"c", "\b\f\r", "r", 5, "Åland Ørsted 日本"},
       "{\"client_id\":\"c\",\"access_token\":\"\\b\\f\\r\",\"refresh_token\":\"r\",\"expires_at\":"
       "5,"
       "\"company\":\"Åland Ørsted 日本\"}"},
  };
  for (const auto& [saved, text] : cases) {
    EXPECT_EQ(saved_json(saved), text);
    // Reading back must give an equal value, which for 18446744073709551615 needs an exact
    // unsigned 64-bit number: a double would round it.
    EXPECT_EQ(parse_saved(text), saved) << text;
  }
}

TEST(SavedText, IsReadLeniently) {
  const Saved plain{"c", "a", "r", 42, std::nullopt};
  // A null company reads as none. Unknown members are skipped with whatever they contain, even an
  // object that names y twice, as the rule against repeated names covers the outer object's
  // members.
  const std::pair<std::string_view, Saved> cases[] = {
      {" {\n\t\"expires_at\" : 42 , \"refresh_token\":\"r\",\"access_token\":\"a\","
       "\"client_id\":\"c\"}\r\n ",
       plain},
      {R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":42,"company":null})",
       plain},
      {R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":42,"x":[1,{"y":2,"y":3}],"z":null})",
       plain},
      {R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":42,"company":"Acme"})",
       {"c", "a", "r", 42, "Acme"}},
      {R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":18446744073709551615})",
       {"c", "a", "r", 18446744073709551615u, std::nullopt}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parse_saved(text), expected) << text;
}

TEST(SavedText, AnyBrokenRuleMeansNoSignIn) {
  // Everything but company is required and must have the right type. expires_at has to be written
  // as a whole number from 0 to 18446744073709551615, so 1.0 and 1e3 are refused for their form
  // and 18446744073709551616 for being one too large. Names are compared after unescaping, so the
  // row with an escaped c names company twice. The last row holds the byte 0xff, which is not
  // valid UTF-8.
  const std::string_view refused[] = {
      "",
      "null",
      "[]",
      R"({"access_token":"a","refresh_token":"r","expires_at":1})",
      R"({"client_id":"c","refresh_token":"r","expires_at":1})",
      R"({"client_id":"c","access_token":"a","expires_at":1})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r"})",
      R"({"client_id":1,"access_token":"a","refresh_token":"r","expires_at":1})",
      R"({"client_id":"c","access_token":null,"refresh_token":"r","expires_at":1})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":-1})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1.5})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1.0})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1e3})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":"1"})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":18446744073709551616})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1,"company":7})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1,"company":["x"]})",
      // A member named twice, whichever value the later one holds.
      R"({"client_id":"c","client_id":"c","access_token":"a","refresh_token":"r","expires_at":1})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1,"other":1,"other":2})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1,"company":"x","company":null})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1,"\u0063ompany":"x","company":"y"})",
      // ... also after a number beyond the double range, which an unknown member may hold.
      R"({"x":1e400,"client_id":"c","client_id":"c","access_token":"a","refresh_token":"r","expires_at":1})",
      // Nothing but white space may follow the object.
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1} x)",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1}{})",
      R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":1)",
      "{\"client_id\":\"\xff\",\"access_token\":\"a\",\"refresh_token\":\"r\",\"expires_at\":1}",
  };
  for (const auto text : refused)
    EXPECT_EQ(parse_saved(text), std::nullopt) << text;
}

TEST(SavedText, ExtraMembersAndNullCompanyAreDroppedByTheNextWrite) {
  test_support::MemoryKeychain keychain;
  keychain.entries["https://a"] =
      R"({"company":null,"extra":{"deep":true},"client_id":"c","access_token":"a","refresh_token":"r","expires_at":9})";
  const auto saved = read_sign_in_or_none(keychain, "https://a");
  ASSERT_TRUE(saved);
  ASSERT_TRUE(write_saved(keychain, "https://a", *saved));
  // The null company and the extra member are gone because the new text is built from Saved, which
  // has no place for them, not from the old text.
  EXPECT_EQ(keychain.entries["https://a"],
            R"({"client_id":"c","access_token":"a","refresh_token":"r","expires_at":9})");
}

TEST(SavedText, StoreOutcomesReachTheCaller) {
  test_support::MemoryKeychain keychain;
  const Saved saved{"c", "a", "r", 1, std::nullopt};
  EXPECT_EQ(read_sign_in_or_none(keychain, "https://a"), std::nullopt);
  // Deleting what is not there is reported as absent, which callers can tell from a store that
  // failed.
  EXPECT_EQ(delete_saved(keychain, "https://a"), KeychainRemoval::absent);
  EXPECT_TRUE(write_saved(keychain, "https://a", saved));
  EXPECT_EQ(read_sign_in_or_none(keychain, "https://a"), saved);
  EXPECT_EQ(read_sign_in_or_none(keychain, "https://b"), std::nullopt);
  keychain.refuse = true;
  EXPECT_FALSE(write_saved(keychain, "https://a", saved));
  EXPECT_EQ(delete_saved(keychain, "https://a"), KeychainRemoval::failed);
  keychain.refuse = false;
  // Getting removed here, not absent, shows that the refused write and delete left the entry in
  // place.
  EXPECT_EQ(delete_saved(keychain, "https://a"), KeychainRemoval::removed);
  EXPECT_EQ(read_sign_in_or_none(keychain, "https://a"), std::nullopt);
}

// read_sign_in_or_none folds every way of finding no sign-in into one; look_up_sign_in keeps "no
// entry" apart from a store that failed or a text that is not a sign-in.
TEST(SavedText, LookUpTellsNoEntryFromAFailedRead) {
  const Saved saved{"c", "a", "r", 1, "Acme"};
  // refuse is what the store is told to do and fails is the outcome expected. They differ in the
  // last row, where the store answers but the text lacks the tokens and the expiry.
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool refuse;
    bool fails;
  };
  const Case cases[] = {
      {"no entry", std::nullopt, false, false},
      {"a sign-in", saved_json(saved), false, false},
      {"store refuses", saved_json(saved), true, true},
      {"text is not a sign-in", "{\"client_id\":\"c\"}", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::MemoryKeychain keychain;
    if (c.stored) keychain.entries["https://a"] = *c.stored;
    keychain.refuse = c.refuse;
    // The result has two layers: the outer one holds no value when the read failed, the inner one
    // when there is no entry.
    const auto found = look_up_sign_in(keychain, "https://a");
    ASSERT_EQ(found.has_value(), !c.fails);
    if (found) {
      EXPECT_EQ(*found, c.stored ? std::optional(saved) : std::nullopt);
    }
    // value_or turns a failed read into std::nullopt, the same as no entry, which is what the
    // folding function must return in each row.
    EXPECT_EQ(read_sign_in_or_none(keychain, "https://a"), found.value_or(std::nullopt));
  }
}

}  // namespace
}  // namespace velnor
