// The Windows side of what the end-to-end tests look at when they run velnor.exe under Wine, run in
// the same Wine prefix as velnor.exe:
//   credential_dump.exe TARGET           one "field=value" line per field of the generic
//                                        credential, as CredReadW gives it: text as UTF-8, the blob
//                                        in hex; exit status 2 when there is no such entry.
//   credential_dump.exe --store TARGET USER HEX
//                                        writes the generic credential the way velnor writes its
//                                        entry (blob the UTF-16LE of the UTF-8 text given in hex,
//                                        persisted for the roaming profile, no attributes); hex,
//                                        so that no quoting or code page on the way can change it.
//   credential_dump.exe --remove TARGET  removes it; an entry that is not there counts as removed.
//   credential_dump.exe --lock NAME      "open=N held=0|1" for the named mutex: how many other
//                                        processes have it open (those that wait for it or hold
//                                        it) and whether one holds it now; "open=0 held=0" when
//                                        none has it open.
// Any other failure gives exit status 1.
// clang-format off
#include <windows.h>
#include <wincred.h>
#include <winternl.h>
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace {

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

std::optional<std::wstring> wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), size);
  return out;
}

std::optional<std::string> from_hex(const wchar_t* hex) {
  std::string bytes;
  const std::wstring text = hex;
  if (text.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (const wchar_t c : {text[i], text[i + 1]}) {
      value *= 16;
      if (c >= L'0' && c <= L'9') {
        value += c - L'0';
      } else if (c >= L'a' && c <= L'f') {
        value += c - L'a' + 10;
      } else {
        return std::nullopt;
      }
    }
    bytes += static_cast<char>(value);
  }
  return bytes;
}

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

int dump(const wchar_t* target) {
  PCREDENTIALW raw = nullptr;
  if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &raw)) {
    std::printf("absent=%lu\n", GetLastError());
    return 2;
  }
  const std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
  std::printf("type=%lu\n", credential->Type);
  std::printf("target=%s\n", utf8(credential->TargetName).c_str());
  std::printf("user=%s\n", utf8(credential->UserName).c_str());
  std::printf("persist=%lu\n", credential->Persist);
  std::printf("attributes=%lu\n", credential->AttributeCount);
  std::printf("alias=%s\n", utf8(credential->TargetAlias).c_str());
  std::printf("comment=%s\n", utf8(credential->Comment).c_str());
  std::printf("blob=");
  for (DWORD i = 0; i < credential->CredentialBlobSize; ++i)
    std::printf("%02x", credential->CredentialBlob[i]);
  std::printf("\n");
  return 0;
}

int store(const wchar_t* target, const wchar_t* user, const wchar_t* hex) {
  const auto text = from_hex(hex);
  const auto units = text ? wide(*text) : std::nullopt;
  if (!units) {
    std::fputs("the text is not UTF-8 in lowercase hex\n", stderr);
    return 1;
  }
  // wchar_t is a UTF-16 code unit, and Windows is little-endian: the units' bytes are the blob.
  std::wstring target_name = target;
  std::wstring user_name = user;
  std::wstring comment = L"stored by a test";
  std::wstring blob = *units;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target_name.data();
  credential.UserName = user_name.data();
  credential.Comment = comment.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
  credential.CredentialBlob = blob.empty() ? nullptr : reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  if (!CredWriteW(&credential, 0)) {
    std::fprintf(stderr, "CredWriteW failed: %lu\n", GetLastError());
    return 1;
  }
  return 0;
}

int remove(const wchar_t* target) {
  if (CredDeleteW(target, CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND) return 0;
  std::fprintf(stderr, "CredDeleteW failed: %lu\n", GetLastError());
  return 1;
}

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

int lock_state(const wchar_t* name) {
  const std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose> mutex(
      OpenMutexW(SYNCHRONIZE, FALSE, name));
  if (!mutex) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      std::fprintf(stderr, "OpenMutexW failed: %lu\n", GetLastError());
      return 1;
    }
    std::printf("open=0 held=0\n");
    return 0;
  }
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  if (!NT_SUCCESS(
          NtQueryObject(mutex.get(), ObjectBasicInformation, &info, sizeof info, nullptr))) {
    std::fputs("NtQueryObject failed\n", stderr);
    return 1;
  }
  // Taking it without waiting tells whether someone holds it; taken here, it is let go at once.
  const DWORD outcome = WaitForSingleObject(mutex.get(), 0);
  if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ReleaseMutex(mutex.get());
  std::printf("open=%lu held=%d\n", info.HandleCount - 1, outcome == WAIT_TIMEOUT ? 1 : 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Lines end in a line feed alone, as the tests on the Linux side read them.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (argc == 5 && command == L"--store") return store(argv[2], argv[3], argv[4]);
  if (argc == 3 && command == L"--remove") return remove(argv[2]);
  if (argc == 3 && command == L"--lock") return lock_state(argv[2]);
  if (argc == 2 && !command.starts_with(L"--")) return dump(argv[1]);
  std::fputs(
      "usage: credential_dump TARGET | --store TARGET USER HEX | --remove TARGET | --lock NAME\n",
      stderr);
  return 1;
}
