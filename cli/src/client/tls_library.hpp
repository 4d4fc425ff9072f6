#pragma once

// What a TLS library this program can be built with must give the rest of it. Each library's
// folder defines everything declared here, and nothing else of it is seen outside that folder:
//   client/openssl/  OpenSSL (Linux and macOS): the roots indexed by subject and given to each TLS
//                    context as libcurl sets it up; the system's roots from client/linux/ or
//                    client/macos/ (openssl/system_roots.hpp)
//   client/windows/  Schannel: the roots as one PEM blob, the system's from Windows' stores
// cmake/PerSystem.cmake chooses the folder, and the form the compiled-in roots are generated in.

#include "client/added_roots.hpp"
#include "client/root_set.hpp"
#include "system/debug_log.hpp"

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velnor {

// ---- Which library: the running libcurl must use the same one (client/running_tls_library.hpp).

// Its name as a message shows it, and how libcurl's text for it begins.
struct TlsLibraryName {
  std::string_view shown;
  std::string_view prefix;
};
TlsLibraryName built_for_tls_library();  // <library>/tls_library.cpp

// ---- The roots compiled into the program, in the form the library takes them: RootSetView and
// compiled_in_roots() (client/root_set.hpp, apart so that the tool generating them needs nothing
// else).

// ---- The trust of one transport: <library>/transport_trust.cpp.

// The roots every TLS connection of a transport trusts, settled once before its first request: the
// compiled-in ones and those a person added, in the library's own form, with what the library
// needs to explain a refused certificate. Complete only in the library's folder; held through a
// shared_ptr, whose deleter is bound there, so the transport needs no form of it.
struct TransportTrust;

// `added_pem` is the text of the roots file a person named, already read (empty when none was
// named). The message when that file holds no certificate, or a damaged one. The bytes of
// `compiled_in` must outlive the trust.
std::expected<std::shared_ptr<TransportTrust>, std::string> settle_trust(
    RootSetView compiled_in, const AddedRootsSettings& settings, std::string_view added_pem,
    const DebugLog& debug);

// Gives a request the roots to trust, for the server and for an HTTPS proxy when there is one, and
// never the system's CA file, folder or store besides. False when they could not be given: the
// request must then not be sent. The trust must outlive the request.
bool give_trust(CURL* curl, TransportTrust& trust, bool through_proxy);

// After an exchange: the debug lines about a certificate the library refused, if any. True when it
// was refused for want of a trusted root, which a root the person adds would mend.
bool report_refused_certificate(const DebugLog& debug, TransportTrust& trust, CURLcode result);

// For a certificate that no trusted root vouches for: how a person adds the root it needs.
inline constexpr std::string_view added_roots_hint =
    "velnor trusts only the roots compiled into it: a root of your own (a company's TLS-inspecting "
    "proxy, say) is added with VELNOR_EXTRA_CA_CERTS=<PEM file>, and the system's roots with "
    "VELNOR_USE_SYSTEM_CA=1";

}  // namespace velnor
