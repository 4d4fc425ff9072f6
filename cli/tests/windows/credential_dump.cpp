// Prints every field of one generic credential, as CredReadW gives it, so that the end-to-end tests
// running velnor.exe under Wine can compare the Credential Manager entry byte for byte:
//   credential_dump.exe TARGET   one "field=value" line per field, text as UTF-8, the blob in hex;
//                                exit status 2 when there is no such entry.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <cstdio>
#include <string>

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: credential_dump TARGET\n", stderr);
    return 1;
  }
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(argv[1], CRED_TYPE_GENERIC, 0, &credential)) {
    std::printf("absent=%lu\n", GetLastError());
    return 2;
  }
  std::printf("type=%lu\n", credential->Type);
  std::printf("target=%s\n", utf8(credential->TargetName).c_str());
  std::printf("user=%s\n", utf8(credential->UserName).c_str());
  std::printf("persist=%lu\n", credential->Persist);
  std::printf("attributes=%lu\n", credential->AttributeCount);
  std::printf("alias=%s\n", utf8(credential->TargetAlias).c_str());
  std::printf("blob=");
  for (DWORD i = 0; i < credential->CredentialBlobSize; ++i)
    std::printf("%02x", credential->CredentialBlob[i]);
  std::printf("\n");
  CredFree(credential);
  return 0;
}
