/*
 * Keeps one generic Windows credential for each account, addressed by a target name built from the
 * account. Writing turns the UTF-8 secret into UTF-16 and then into little-endian bytes for the
 * blob; reading goes the same way back and fails if either step does. No state is held between
 * calls, so each one builds the target name afresh.
 */
#include "system/windows/credential_manager_keychain.hpp"

#include "system/product.hpp"
#include "system/utf16_text.hpp"
#include "system/windows/wide_text.hpp"
#include "system/windows_credential_limits.hpp"

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <memory>
#include <optional>
#include <span>

namespace velnor {

namespace {

// What a person sees beside the entry in the Credential Manager.
constexpr wchar_t entry_comment[] = L"Sign-in of the Velnor command-line client (velnor)";

// CredReadW allocates the credential, and such memory must go back through CredFree, not delete.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};
using CredentialHandle = std::unique_ptr<CREDENTIALW, CredentialFree>;

}  // namespace

std::string credential_target_name(std::string_view account) {
  std::string target(account);
  target += '.';
  target += client_name;
  return target;
}

KeychainRead CredentialManagerKeychain::read(std::string_view account) {
  const auto target = utf8_to_wide(credential_target_name(account));
  if (!target) return std::unexpected(KeychainFailure{});
  PCREDENTIALW raw = nullptr;
  if (!CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
    // An entry that does not exist is an answer, not a failure; every other error is reported as a
    // failure, so that callers can tell the two apart.
    if (GetLastError() == ERROR_NOT_FOUND) return std::nullopt;
    return std::unexpected(KeychainFailure{});
  }
  // Owned from here on, so the early returns below free it too. The blob points into this memory
  // and must be decoded while the handle lives.
  const CredentialHandle credential(raw);
  const std::span<const unsigned char> blob(credential->CredentialBlob,
                                            credential->CredentialBlobSize);
  const auto units = utf16_from_le_bytes(blob);
  if (!units) return std::unexpected(KeychainFailure{});
  auto text = utf16_to_utf8(*units);
  if (!text) return std::unexpected(KeychainFailure{});
  return std::move(*text);
}

bool CredentialManagerKeychain::write(std::string_view account, std::string_view secret) {
  if (!fits_windows_credential_limits(account, secret)) return false;
  // Not const, because CREDENTIALW takes pointers to mutable text. These strings must outlive the
  // CredWriteW call, which reads through the pointers.
  auto target = utf8_to_wide(credential_target_name(account));
  auto user = utf8_to_wide(account);
  const auto units = utf8_to_utf16(secret);
  if (!target || !user || !units) return false;
  std::string blob = utf16_to_le_bytes(*units);
  std::wstring comment = entry_comment;

  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target->data();
  credential.Comment = comment.data();
  // The cast cannot lose anything: the limits checked above allow 1280 units, which is 2560 bytes.
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = blob.empty() ? nullptr : reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  credential.AttributeCount = 0;
  credential.Attributes = nullptr;
  credential.TargetAlias = nullptr;
  credential.UserName = user->data();
  // Writing over an existing credential of the same target and type replaces it whole.
  return CredWriteW(&credential, 0) != FALSE;
}

KeychainRemoval CredentialManagerKeychain::remove(std::string_view account) {
  const auto target = utf8_to_wide(credential_target_name(account));
  // write() refuses an account that is not valid UTF-8, so no entry of its making can exist under
  // such a name.
  if (!target) return KeychainRemoval::absent;
  if (CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) return KeychainRemoval::removed;
  return GetLastError() == ERROR_NOT_FOUND ? KeychainRemoval::absent : KeychainRemoval::failed;
}

}  // namespace velnor
