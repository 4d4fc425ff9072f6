#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velnor {

// One root of an indexed set: where its DER bytes lie among the set's certificates, filed under the
// hash OpenSSL gives its subject name (the one a certificate folder is named by).
struct RootEntry {
  std::uint32_t subject_hash;
  std::uint32_t offset;
  std::uint32_t size;
};

// A set of roots as a view. With OpenSSL: the DER certificates one after another, and their index
// sorted by subject hash, so that a TLS connection looks up only the roots its chain names and
// parses just those instead of every root of the set, which would cost an HTTPS command a good
// part of its time. Schannel takes the PEM bundle itself (and trusts only those roots when it is
// given them): there `certificates` is the bundle's text and the index is empty.
struct RootSetView {
  std::string_view certificates;
  std::span<const RootEntry> index;
};

// A source generated at build time from the PEM bundle (velnor_trusted_roots in
// cmake/PerSystem.cmake); the view's bytes live as long as the program.
RootSetView compiled_in_roots();

}  // namespace velnor
