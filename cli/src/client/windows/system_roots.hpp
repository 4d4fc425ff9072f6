#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velnor {

// The certificates of a PEM text, each checked to be one that Windows can read and written out
// afresh as PEM; `count` says how many. Text between them, and blocks that are not certificates,
// are left out.
std::string pem_certificates(std::string_view pem, std::size_t& count);

// The roots this computer and its user trust, as Schannel sees them: the certificates of the
// machine's and the user's "ROOT" stores (which include the roots that policy installs), as PEM;
// `count` says how many.
std::string system_root_certificates_pem(std::size_t& count);

}  // namespace velnor
