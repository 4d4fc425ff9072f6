// The transport's trust with Schannel, which has no context callback: it takes the roots as one
// PEM blob, and then trusts only those.
#include "client/tls_library.hpp"

#include "client/windows/system_roots.hpp"

#include <memory>

namespace velnor {

struct TransportTrust {
  RootSetView compiled_in;
  std::string added_pem;  // the compiled-in bundle with the added roots after it; empty: none added
  curl_blob blob{};       // what the requests are given: one of the two above
};

std::expected<std::shared_ptr<TransportTrust>, std::string> settle_trust(
    RootSetView compiled_in, const AddedRootsSettings& settings, std::string_view added_pem,
    const DebugLog& debug) {
  auto trust = std::make_shared<TransportTrust>();
  trust->compiled_in = compiled_in;
  if (settings.any()) {
    // Schannel trusts only the roots of the blob it is given, so the added ones join the
    // compiled-in ones there, each checked to be a certificate and written out afresh: a block
    // Schannel could not read would fail every connection.
    std::size_t from_file = 0;
    std::string added;
    if (settings.extra_file) {
      const auto blocks = pem_certificate_blocks(added_pem);
      if (blocks.empty()) {
        return std::unexpected(no_certificate_in_extra_roots_message(*settings.extra_file));
      }
      for (const PemCertificateBlock& block : blocks) {
        std::size_t read = 0;
        if (block.complete) added += pem_certificates(block.text, read);
        if (read != 1) {
          return std::unexpected(
              damaged_certificate_in_extra_roots_message(*settings.extra_file, block));
        }
        ++from_file;
      }
    }
    std::size_t from_system = 0;
    if (settings.system_roots) added += system_root_certificates_pem(from_system);
    trust->added_pem.reserve(compiled_in.certificates.size() + 2 + added.size());
    trust->added_pem.append(compiled_in.certificates);
    trust->added_pem.append("\r\n");
    trust->added_pem.append(added);
    if (debug.enabled()) {
      debug.line("trusted roots: the compiled-in ones, " + std::to_string(from_file) +
                 " from VELNOR_EXTRA_CA_CERTS and " + std::to_string(from_system) +
                 " from the system's root stores");
    }
  }
  const std::string_view roots =
      trust->added_pem.empty() ? compiled_in.certificates : std::string_view(trust->added_pem);
  trust->blob = curl_blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
  return trust;
}

bool give_trust(CURL* curl, TransportTrust& trust, bool through_proxy) {
  // Without roots Schannel would fall back to the system's store, so there must be some.
  if (trust.compiled_in.certificates.empty()) return false;
  // Revocation is checked where Windows can learn it, and a revocation server that cannot be
  // reached (offline, behind a proxy that blocks it) does not stop the connection: stricter than
  // OpenSSL on Linux, which checks nothing, without failing where it cannot know.
  const auto revocation = static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT);
  bool taken = curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trust.blob) == CURLE_OK &&
               curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, revocation) == CURLE_OK;
  if (through_proxy) {
    taken = taken && curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO_BLOB, &trust.blob) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROXY_SSL_OPTIONS, revocation) == CURLE_OK;
  }
  return taken;
}

bool report_refused_certificate(const DebugLog& debug, TransportTrust& /*trust*/, CURLcode result) {
  // Schannel's own words for what failed are in the exchange's line; the names on the certificate
  // are not at hand once it has refused the connection.
  if (result != CURLE_PEER_FAILED_VERIFICATION) return false;
  debug.line(std::string(added_roots_hint));
  return true;
}

}  // namespace velnor
