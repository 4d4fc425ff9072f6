// Any bytes through percent_encode: the result holds only unreserved characters and "%" with two
// upper-case hexadecimal digits, so it cannot break out of the query it is put in, and decoding
// it gives the bytes back.
#include "check.hpp"
#include "main/authorize_address.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what is written
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string encoded = velnor::percent_encode(text);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      FUZZ_CHECK(unreserved(encoded[i]));
      decoded += encoded[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size());
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    FUZZ_CHECK(high >= 0 && low >= 0);
    const char byte = static_cast<char>(high * 16 + low);
    // Only what needs it is encoded.
    FUZZ_CHECK(!unreserved(byte));
    decoded += byte;
    i += 2;
  }
  FUZZ_CHECK(decoded == text);
  return 0;
}
