#pragma once

#include "json/lifetimebound.hpp"
#include "system/environment.hpp"
#include "system/input_files.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

// The roots a person asks velnor to trust besides its compiled-in ones: a PEM file
// (VELNOR_EXTRA_CA_CERTS) and the system's own (VELNOR_USE_SYSTEM_CA=1). Read from the environment
// when the transport is built, which costs two look-ups; the file is read only before a command's
// first request.
struct AddedRootsSettings {
  std::optional<std::string> extra_file;
  // The message for a VELNOR_EXTRA_CA_CERTS that names no path velnor can open (one that is not
  // UTF-8): the command stops rather than go on without the roots the person asked for.
  std::optional<std::string> extra_file_unusable;
  bool system_roots = false;
  // Where OpenSSL's form of the system's roots is, when a person names it (SSL_CERT_FILE, and
  // SSL_CERT_DIR, a list of folders); read only when the system's roots are asked for. Nothing
  // but OpenSSL reads these names.
  std::optional<std::string> system_file;
  std::optional<std::string> system_folders;

  [[nodiscard]] bool any() const { return extra_file.has_value() || system_roots; }
};

AddedRootsSettings read_added_roots_settings(const Environment& env);

// The largest roots file read: a full bundle of public roots is about 200 KB.
inline constexpr std::size_t max_extra_roots_file = 4 * 1024 * 1024;

// The file's bytes, or the message that it cannot be read. Read as every user file is, through
// `InputFiles`, and only when it is a regular file: a FIFO or a device there would block the
// first read of every command for ever.
std::expected<std::string, std::string> read_extra_roots_file(const InputFiles& files,
                                                              const std::string& path);

// Checks, without opening anything, that the system's roots file (named by `variable`, or the
// TLS library's own when that is empty) is a regular file of a size that roots can have, or is not
// there at all, which means no roots from it, as every program of that library takes it. A FIFO
// or a device would block the first read for ever; the message says which. The same for each
// folder of roots and each certificate file in it that the library would look up by name.
std::expected<void, std::string> check_system_roots_file(const std::string& path,
                                                         std::string_view variable);
std::expected<void, std::string> check_system_roots_folder(const std::string& path,
                                                           std::string_view variable);

// One "-----BEGIN CERTIFICATE-----" block of a PEM text, up to and with its END line; the line it
// begins on (counted from 1), and whether that END line came before the next BEGIN or the text's
// end (a block cut off is not complete).
struct PemCertificateBlock {
  std::size_t line = 0;
  std::string_view text;
  bool complete = false;
};

// Every certificate block of the text, in order; text between them is left out.
std::vector<PemCertificateBlock> pem_certificate_blocks(std::string_view pem VELNOR_LIFETIMEBOUND);

// The message for a file that was read but holds no certificate.
std::string no_certificate_in_extra_roots_message(const std::string& path);

// The message for a block of the file that is no certificate the TLS library can read. A damaged
// block stops the command: skipping it would leave out a root the person meant to trust, and the
// failure would then show far from its cause, as a server that cannot be reached.
std::string damaged_certificate_in_extra_roots_message(const std::string& path,
                                                       const PemCertificateBlock& block);

}  // namespace velnor
