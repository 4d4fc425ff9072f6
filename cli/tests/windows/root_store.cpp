// Puts a test's CA into the root store of this (Wine) machine and takes it out again, so that the
// end-to-end tests can show velnor.exe trusting the system's roots on request:
//   root_store.exe add FILE      adds the first PEM certificate of FILE to the machine's "ROOT"
//   root_store.exe remove FILE   removes it; a certificate that is not there counts as removed
// Exit status 0 when done, 1 otherwise.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> first_certificate(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto start = pem.find("-----BEGIN CERTIFICATE-----");
  if (start == std::string::npos) return {};
  DWORD size = 0;
  const std::string block = pem.substr(start);
  if (!CryptStringToBinaryA(block.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                            nullptr)) {
    return {};
  }
  std::vector<unsigned char> der(size);
  if (!CryptStringToBinaryA(block.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                            nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const std::string action = argv[1];
  const std::vector<unsigned char> der = first_certificate(argv[2]);
  if (der.empty()) {
    std::fprintf(stderr, "no certificate in %s\n", argv[2]);
    return 1;
  }
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (store == nullptr) {
    std::fprintf(stderr, "cannot open the ROOT store: %lu\n", GetLastError());
    return 1;
  }
  bool done = false;
  if (action == "add") {
    done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                            static_cast<DWORD>(der.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != 0;
  } else if (action == "remove") {
    const CERT_CONTEXT* wanted =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    const CERT_CONTEXT* found =
        wanted == nullptr ? nullptr
                          : CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                       CERT_FIND_EXISTING, wanted, nullptr);
    // Deleting frees the context found.
    done = wanted != nullptr && (found == nullptr || CertDeleteCertificateFromStore(found) != 0);
    if (wanted != nullptr) CertFreeCertificateContext(wanted);
  }
  if (!done) std::fprintf(stderr, "%s failed: %lu\n", action.c_str(), GetLastError());
  CertCloseStore(store, 0);
  return done ? 0 : 1;
}
