// Runs on Windows (or under Wine): the keychain against the real Credential Manager.
#include "system/windows/credential_manager_keychain.hpp"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

namespace velnor {
namespace {

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};
using CredentialHandle = std::unique_ptr<CREDENTIALW, CredentialFree>;

CredentialHandle read_raw(const std::wstring& target) {
  PCREDENTIALW raw = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) return nullptr;
  return CredentialHandle(raw);
}

// Puts a blob of any bytes under the account's target name, as another program might.
void write_raw_blob(const std::wstring& target, std::vector<unsigned char> blob) {
  std::wstring name = target;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = blob.data();
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

std::string blob_bytes(const CREDENTIALW& credential) {
  return std::string(reinterpret_cast<const char*>(credential.CredentialBlob),
                     credential.CredentialBlobSize);
}

TEST(CredentialManagerKeychain, StoresReadsReplacesAndDeletesOneGenericCredential) {
  CredentialManagerKeychain keychain;
  const std::string account = "https://127.0.0.1:8443";
  const std::wstring target = L"https://127.0.0.1:8443.Velnor CLI";

  ASSERT_TRUE(keychain.write(account, R"({"client_id":"c","expires_at":1})"));
  EXPECT_EQ(keychain.read(account), R"({"client_id":"c","expires_at":1})");

  const auto entry = read_raw(target);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(std::wstring(entry->TargetName), target);
  ASSERT_NE(entry->UserName, nullptr);
  EXPECT_EQ(std::wstring(entry->UserName), L"https://127.0.0.1:8443");
  EXPECT_EQ(entry->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(entry->AttributeCount, 0u);
  EXPECT_TRUE(entry->TargetAlias == nullptr || *entry->TargetAlias == L'\0');
  ASSERT_NE(entry->Comment, nullptr);
  EXPECT_NE(std::wstring(entry->Comment), L"");
  // UTF-16 little-endian, two bytes a character, and no terminating zero.
  const std::string json = R"({"client_id":"c","expires_at":1})";
  ASSERT_EQ(entry->CredentialBlobSize, json.size() * 2);
  EXPECT_EQ(blob_bytes(*entry).substr(0, 4), std::string("{\0\"\0", 4));
  EXPECT_EQ(blob_bytes(*entry).substr(json.size() * 2 - 2), std::string("}\0", 2));

  ASSERT_TRUE(keychain.write(account, "second"));
  EXPECT_EQ(keychain.read(account), "second");
  EXPECT_EQ(read_raw(target)->CredentialBlobSize, 12u);

  EXPECT_EQ(keychain.remove(account), KeychainRemoval::removed);
  EXPECT_EQ(keychain.read(account), std::nullopt);
  EXPECT_EQ(keychain.remove(account), KeychainRemoval::absent);
}

TEST(CredentialManagerKeychain, KeepsEachServerAddressApart) {
  CredentialManagerKeychain keychain;
  ASSERT_TRUE(keychain.write("https://127.0.0.1:1", "one"));
  ASSERT_TRUE(keychain.write("https://127.0.0.1:2", "two"));
  EXPECT_EQ(keychain.read("https://127.0.0.1:1"), "one");
  EXPECT_EQ(keychain.read("https://127.0.0.1:2"), "two");
  EXPECT_EQ(keychain.read("https://127.0.0.1:3"), std::nullopt);
  keychain.remove("https://127.0.0.1:1");
  EXPECT_EQ(keychain.read("https://127.0.0.1:2"), "two");
  keychain.remove("https://127.0.0.1:2");
}

TEST(CredentialManagerKeychain, EncodesTextBeyondAsciiAsUtf16) {
  CredentialManagerKeychain keychain;
  const std::string account = "https://127.0.0.1/caf\xC3\xA9";
  const std::string secret = "\xC3\xA9\xF0\x9F\x98\x80";  // U+00E9, U+1F600
  ASSERT_TRUE(keychain.write(account, secret));
  EXPECT_EQ(keychain.read(account), secret);
  const auto entry = read_raw(L"https://127.0.0.1/caf\u00e9.Velnor CLI");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(blob_bytes(*entry), std::string("\xE9\x00\x3D\xD8\x00\xDE", 6));
  EXPECT_EQ(std::wstring(entry->UserName), L"https://127.0.0.1/caf\u00e9");
  keychain.remove(account);
}

TEST(CredentialManagerKeychain, RefusesSecretsBeyondTheBlobLimitAndKeepsTheOldEntry) {
  CredentialManagerKeychain keychain;
  const std::string account = "https://127.0.0.1:9";
  ASSERT_TRUE(keychain.write(account, std::string(1280, 'a')));
  EXPECT_EQ(keychain.read(account), std::string(1280, 'a'));
  EXPECT_EQ(read_raw(L"https://127.0.0.1:9.Velnor CLI")->CredentialBlobSize, 2560u);

  EXPECT_FALSE(keychain.write(account, std::string(1281, 'b')));
  // 1279 units and one character outside the basic plane: 1281 units in 1283 bytes.
  EXPECT_FALSE(keychain.write(account, std::string(1279, 'c') + "\xF0\x9F\x98\x80"));
  EXPECT_EQ(keychain.read(account), std::string(1280, 'a'));

  // 1280 units in 2560 bytes of UTF-8: the limit counts UTF-16 units, not UTF-8 bytes.
  std::string wide_text;
  for (int i = 0; i < 1280; ++i)
    wide_text += "\xC3\xA9";
  ASSERT_TRUE(keychain.write(account, wide_text));
  EXPECT_EQ(keychain.read(account), wide_text);
  keychain.remove(account);
}

TEST(CredentialManagerKeychain, RefusesAccountsBeyond513BytesBeforeAskingTheStore) {
  CredentialManagerKeychain keychain;
  // Wine keeps credentials under registry keys, whose names stop near 250 characters, so the
  // longest accepted account (513 bytes) is checked where the limit is computed, on every system.
  const std::string account = "https://127.0.0.1/" + std::string(514 - 18, 'x');
  ASSERT_EQ(account.size(), 514u);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(keychain.write(account, "kept"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the store was asked";
  const auto kept = keychain.read(account);
  EXPECT_TRUE(!kept || !*kept) << "something was kept";
}

TEST(CredentialManagerKeychain, ReadsABlobThatIsNotWholeUtf16AsAFailedRead) {
  CredentialManagerKeychain keychain;
  // An odd number of bytes.
  write_raw_blob(L"https://127.0.0.1:10.Velnor CLI", {'{', 0, '}'});
  EXPECT_FALSE(keychain.read("https://127.0.0.1:10").has_value());
  // A low surrogate with no high one before it.
  write_raw_blob(L"https://127.0.0.1:11.Velnor CLI", {'a', 0, 0x00, 0xDC});
  EXPECT_FALSE(keychain.read("https://127.0.0.1:11").has_value());
  // The same account is still writable over the unreadable blob.
  ASSERT_TRUE(keychain.write("https://127.0.0.1:10", "fresh"));
  EXPECT_EQ(keychain.read("https://127.0.0.1:10"), "fresh");
  keychain.remove("https://127.0.0.1:10");
  keychain.remove("https://127.0.0.1:11");
}

}  // namespace
}  // namespace velnor
