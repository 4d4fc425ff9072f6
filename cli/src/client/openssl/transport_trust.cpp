// The transport's trust with OpenSSL: the roots are given to each TLS context as libcurl sets it
// up, through client/openssl/root_index.cpp.
#include "client/tls_library.hpp"

#include "client/openssl/root_index.hpp"
#include "client/openssl/system_roots.hpp"

#include <openssl/x509.h>

#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace velnor {

// The views the lookup reads and the added roots' own bytes, with the note of a refused
// certificate.
struct TransportTrust {
  OwnedRootSet added;
  VerificationRoots roots;
  RefusedCertificate refused;
};

std::expected<std::shared_ptr<TransportTrust>, std::string> settle_trust(
    RootSetView compiled_in, const AddedRootsSettings& settings, std::string_view added_pem,
    const DebugLog& debug) {
  auto trust = std::make_shared<TransportTrust>();
  trust->roots.compiled_in = compiled_in;
  std::size_t from_file = 0;
  if (settings.extra_file) {
    const auto blocks = pem_certificate_blocks(added_pem);
    if (blocks.empty()) {
      return std::unexpected(no_certificate_in_extra_roots_message(*settings.extra_file));
    }
    std::vector<std::string_view> texts;
    for (const PemCertificateBlock& block : blocks) {
      if (!block.complete) {
        return std::unexpected(
            damaged_certificate_in_extra_roots_message(*settings.extra_file, block));
      }
      texts.push_back(block.text);
    }
    if (const auto failed = trust->added.add_blocks(texts)) {
      return std::unexpected(
          damaged_certificate_in_extra_roots_message(*settings.extra_file, blocks[*failed]));
    }
    from_file = blocks.size();
  }
  if (settings.system_roots) add_system_roots(trust->added, trust->roots);
  if (trust->roots.system_roots) {
    // OpenSSL's own places, or those the person named: checked here, before OpenSSL opens them.
    const std::string_view file_variable = settings.system_file ? "SSL_CERT_FILE" : "";
    const std::string file = settings.system_file.value_or(X509_get_default_cert_file());
    if (auto checked = check_system_roots_file(file, file_variable); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    trust->roots.system_file = file;
    const std::string_view folders_variable = settings.system_folders ? "SSL_CERT_DIR" : "";
    std::string_view folders = settings.system_folders ? std::string_view(*settings.system_folders)
                                                       : X509_get_default_cert_dir();
    while (!folders.empty()) {
      const auto separator = folders.find(':');
      const std::string folder(folders.substr(0, separator));
      folders =
          separator == std::string_view::npos ? std::string_view{} : folders.substr(separator + 1);
      if (folder.empty()) continue;
      if (auto checked = check_system_roots_folder(folder, folders_variable); !checked) {
        return std::unexpected(std::move(checked.error()));
      }
      trust->roots.system_folders.push_back(folder);
    }
  }
  trust->roots.added = trust->added.roots();
  if (debug.enabled() && settings.any()) {
    debug.line("trusted roots: the compiled-in ones, " + std::to_string(from_file) +
               " from VELNOR_EXTRA_CA_CERTS" + (settings.system_roots ? ", and the system's" : ""));
  }
  return trust;
}

namespace {

// Called by libcurl as it sets up each TLS connection, to the server or to an HTTPS proxy: without
// roots no certificate can be verified, so a set that holds none fails the connection at once.
CURLcode trust_the_roots(CURL*, void* ssl_context, void* trust) {
  auto& settled = *static_cast<TransportTrust*>(trust);
  // libcurl is C: running out of memory here must not be thrown through it.
  try {
    return trust_roots(ssl_context, settled.roots, &settled.refused) ? CURLE_OK
                                                                     : CURLE_SSL_CACERT_BADFILE;
  } catch (const std::bad_alloc&) {
    return CURLE_OUT_OF_MEMORY;
  }
}

}  // namespace

bool give_trust(CURL* curl, TransportTrust& trust, bool /*through_proxy*/) {
  // They are given when a TLS connection is set up, and only then: libcurl would copy a root blob
  // into every connection it makes, plain HTTP ones included, which costs a plain-HTTP command a
  // fifth of its time. A redirect from http to https still gets the roots, since the callback runs
  // for it too, and so does the connection to an HTTPS proxy.
  return curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, trust_the_roots) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &trust) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, nullptr) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, nullptr) == CURLE_OK;
}

bool report_refused_certificate(const DebugLog& debug, TransportTrust& trust, CURLcode) {
  RefusedCertificate& refused = trust.refused;
  if (!refused.noted) return false;
  const auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
  std::string line = "the certificate presented, " + quoted(refused.subject) + ", issued by " +
                     quoted(refused.issuer) + ", was refused: " + refused.reason;
  if (!refused.stopped_at_subject.empty()) {
    line += " (at " + quoted(refused.stopped_at_subject) + ", issued by " +
            quoted(refused.stopped_at_issuer) + ", depth " + std::to_string(refused.depth) +
            " of the chain)";
  }
  debug.line(line);
  const bool root_not_trusted = refused.root_not_trusted;
  if (root_not_trusted) debug.line(std::string(added_roots_hint));
  refused = RefusedCertificate{};
  return root_not_trusted;
}

}  // namespace velnor
