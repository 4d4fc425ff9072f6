/*
 * Turns certificates from a PEM text or from the Windows "ROOT" stores into fresh PEM text and
 * counts them. Both ways end in as_pem, which starts from DER bytes; an empty result from it means
 * that the certificate is left out and not counted.
 */
#include "client/windows/system_roots.hpp"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <memory>
#include <vector>

namespace velnor {
namespace {

struct CertificateDeleter {
  void operator()(const CERT_CONTEXT* certificate) const {
    CertFreeCertificateContext(certificate);
  }
};
struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};

// One DER certificate as a PEM block, or nothing when Windows cannot read it as a certificate.
std::string as_pem(const unsigned char* der, DWORD size) {
  // Made only to prove that the bytes parse as a certificate; the text is encoded from der itself.
  const std::unique_ptr<const CERT_CONTEXT, CertificateDeleter> certificate(
      CertCreateCertificateContext(X509_ASN_ENCODING, der, size));
  if (!certificate) return {};
  // The call without a buffer gives the length with the terminating null included. The second call
  // sets length to the characters written without it, so the resize drops the null from the
  // string.
  DWORD length = 0;
  if (!CryptBinaryToStringA(der, size, CRYPT_STRING_BASE64HEADER, nullptr, &length)) return {};
  std::string pem(length, '\0');
  if (!CryptBinaryToStringA(der, size, CRYPT_STRING_BASE64HEADER, pem.data(), &length)) return {};
  pem.resize(length);
  return pem;
}

// Adds to pem and count without resetting them, so that several stores can be gathered in turn. A
// store that does not exist is not created and adds nothing.
void append_store(const wchar_t* name, DWORD location, std::string& pem, std::size_t& count) {
  const std::unique_ptr<void, StoreCloser> store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                    location | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG, name));
  if (!store) return;
  const CERT_CONTEXT* certificate = nullptr;
  // Each call frees the certificate before and gives the next one; the loop ends with none.
  while ((certificate = CertEnumCertificatesInStore(static_cast<HCERTSTORE>(store.get()),
                                                    certificate)) != nullptr) {
    std::string block = as_pem(certificate->pbCertEncoded, certificate->cbCertEncoded);
    if (block.empty()) continue;
    pem += block;
    ++count;
  }
}

}  // namespace

std::string pem_certificates(std::string_view pem, std::size_t& count) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";
  count = 0;
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = pem.find(begin, from);
    if (start == std::string_view::npos) break;
    const std::size_t stop = pem.find(end, start + begin.size());
    if (stop == std::string_view::npos) break;
    // Moved on before the block is checked, so that each continue below goes to the text after it
    // instead of finding the same block again. A begin marker with no end after it stops the scan,
    // and the blocks already written are kept.
    from = stop + end.size();
    const std::string_view block = pem.substr(start, from - start);
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<unsigned char> der(size);
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
      continue;
    }
    std::string again = as_pem(der.data(), size);
    if (again.empty()) continue;
    out += again;
    ++count;
  }
  return out;
}

std::string system_root_certificates_pem(std::size_t& count) {
  count = 0;
  std::string pem;
  // A certificate found in both stores is written and counted twice.
  append_store(L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, pem, count);
  append_store(L"ROOT", CERT_SYSTEM_STORE_CURRENT_USER, pem, count);
  return pem;
}

}  // namespace velnor
