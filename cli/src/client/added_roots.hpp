#pragma once

#include "system/environment.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace velnor {

// The roots a person asks velnor to trust besides its compiled-in ones: a PEM file
// (VELNOR_EXTRA_CA_CERTS) and the system's own (VELNOR_USE_SYSTEM_CA=1). Read from the environment
// when the transport is built, which costs two look-ups; the file is read only before a command's
// first request.
struct AddedRootsRequest {
  std::optional<std::string> extra_file;
  bool system_roots = false;

  [[nodiscard]] bool any() const { return extra_file.has_value() || system_roots; }
};

AddedRootsRequest read_added_roots_request(const Environment& env);

// The largest roots file read: a full bundle of public roots is about 200 KB.
inline constexpr std::size_t max_extra_roots_file = 4 * 1024 * 1024;

// The file's bytes, or the message that it cannot be read.
std::expected<std::string, std::string> read_extra_roots_file(const std::string& path);

// The message for a file that was read but holds no certificate.
std::string no_certificate_in_extra_roots_message(const std::string& path);

}  // namespace velnor
