#pragma once

#include "client/added_roots.hpp"
#include "client/trusted_roots.hpp"
#include "system/debug_log.hpp"

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velnor {

// The roots every TLS connection of a transport trusts, settled once before its first request:
// the compiled-in ones and those a person added, in the form the system's TLS library takes them.
// Each TLS library has its own form of these three calls (client/openssl/ and client/windows/).
// Held by one transport only: shared_ptr for its deleter, which is bound where the type is
// complete, so the transport itself needs no form of it.
struct TransportTrust;
using SettledTrust = std::shared_ptr<TransportTrust>;

// `added_pem` is the text of the roots file a person named, already read (empty when none was
// named). The message when that file holds no certificate. The bytes of `compiled_in` must
// outlive the trust.
std::expected<SettledTrust, std::string> settle_trust(TrustedRoots compiled_in,
                                                      const AddedRootsRequest& request,
                                                      std::string_view added_pem,
                                                      const DebugLog& debug);

// Gives a request the roots to trust, for the server and for an HTTPS proxy when there is one, and
// never the system's CA file, folder or store besides. False when they could not be given: the
// request must then not be sent. The trust must outlive the request.
bool give_trust(CURL* curl, TransportTrust& trust, bool through_proxy);

// After an exchange: the debug lines about a certificate the TLS library refused, if any. True when
// it was refused for want of a trusted root, which a root the person adds would mend.
bool report_refused_certificate(const DebugLog& debug, TransportTrust& trust, CURLcode result);

// For a certificate that no trusted root vouches for: how a person adds the root it needs.
inline constexpr std::string_view added_roots_hint =
    "velnor trusts only the roots compiled into it: a root of your own (a company's TLS-inspecting "
    "proxy, say) is added with VELNOR_EXTRA_CA_CERTS=<PEM file>, and the system's roots with "
    "VELNOR_USE_SYSTEM_CA=1";

}  // namespace velnor
