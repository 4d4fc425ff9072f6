// The file VELNOR_EXTRA_CA_CERTS names is the person's, but may be damaged or made by anyone: any
// bytes. Whatever it holds, its certificate blocks are found in order with the lines they begin
// on, the trust is settled with every block read or the command stops with one line that names
// the file, and a settled trust holds at least one root.
#include "check.hpp"
#include "client/added_roots.hpp"
#include "client/tls_library.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view pem(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";

  const auto blocks = velnor::pem_certificate_blocks(pem);
  std::size_t last_line = 0;
  const char* last_end = pem.data();
  for (const auto& block : blocks) {
    FUZZ_CHECK(block.line >= 1 && block.line >= last_line);  // two may begin on one line
    FUZZ_CHECK(block.text.starts_with(begin));
    FUZZ_CHECK(block.text.data() >= last_end);
    FUZZ_CHECK(block.text.data() + block.text.size() <= pem.data() + pem.size());
    // Its line is the count of line feeds before it, plus one.
    std::size_t line = 1;
    for (const char* at = pem.data(); at < block.text.data(); ++at)
      line += *at == '\n' ? 1 : 0;
    FUZZ_CHECK(block.line == line);
    // No other block begins inside it; a complete one ends with its end line.
    // (One cut off may still end with an end line that began inside its own BEGIN line.)
    if (block.complete) FUZZ_CHECK(block.text.ends_with(end));
    FUZZ_CHECK(block.text.find(begin, begin.size()) == std::string_view::npos);
    last_line = block.line;
    last_end = block.text.data() + block.text.size();
  }
  if (pem.find(begin) != std::string_view::npos) FUZZ_CHECK(!blocks.empty());

  velnor::AddedRootsSettings settings;
  settings.extra_file = "/roots\n.pem";
  const auto trust = velnor::settle_trust({}, settings, pem, velnor::DebugLog{});
  if (!trust) {
    FUZZ_CHECK(trust.error().find('\n') == std::string::npos);
    FUZZ_CHECK(trust.error().find("/roots\\u000a.pem") != std::string::npos);
  } else {
    FUZZ_CHECK(!blocks.empty());
  }
  return 0;
}
