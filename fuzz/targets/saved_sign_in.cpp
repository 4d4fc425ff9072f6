// The stored sign-in is read from a keychain that other programs (and people) can write to. Any
// text the reader accepts must be exactly what the writer gives back for the record it read, and
// any record the program can hold must read back unchanged from its stored text.
#include "client/saved_sign_in.hpp"
#include "check.hpp"
#include "json/owned_json.hpp"
#include "text/utf8.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto saved = velnor::parse_saved(text)) {
    const std::string written = velnor::saved_json(*saved);
    const auto again = velnor::parse_saved(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *saved);
    FUZZ_CHECK(velnor::saved_json(*again) == written);
  }

  // The same bytes taken as the members of a record. Every text the program can hold is UTF-8:
  // tokens come out of JSON answers and the company from a command-line word checked as UTF-8.
  FuzzedDataProvider provider(data, size);
  velnor::Saved record;
  record.client_id = provider.ConsumeRandomLengthString(64);
  record.access_token = provider.ConsumeRandomLengthString(256);
  record.refresh_token = provider.ConsumeRandomLengthString(256);
  record.expires_at = provider.ConsumeIntegral<std::uint64_t>();
  if (provider.ConsumeBool()) record.company = provider.ConsumeRandomLengthString(64);
  for (const std::string* member :
       {&record.client_id, &record.access_token, &record.refresh_token}) {
    if (!utf8::is_valid(*member)) return 0;
  }
  if (record.company && !utf8::is_valid(*record.company)) return 0;
  const std::string written = velnor::saved_json(record);
  FUZZ_CHECK(written.find('\n') == std::string::npos);
  const auto read_back = velnor::parse_saved(written);
  FUZZ_CHECK(read_back.has_value());
  FUZZ_CHECK(*read_back == record);
  return 0;
}
