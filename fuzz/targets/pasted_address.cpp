// Any pasted line, for any port and expected state: a line ends the wait only when, blanks around
// it left out, it is the listener's own callback address, "http://127.0.0.1:<port>/callback?",
// with no blank or control inside; a code is handed on only with exactly the expected state, and
// only a code of letters, digits, "-" and "_".
#include "lib/pasted_address.hpp"
#include "check.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string_view without_blanks_around(std::string_view line) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto port = provider.ConsumeIntegral<std::uint16_t>();
  const std::string expected_state = provider.ConsumeRandomLengthString(48);
  const std::string line = provider.ConsumeRemainingBytesAsString();
  const auto verdict = desktopauth::judge_pasted_address(line, port, expected_state);

  using Kind = desktopauth::RequestVerdict::Kind;
  if (verdict.kind == Kind::keep_waiting) {
    FUZZ_CHECK(verdict.status == 404 && verdict.code.empty());
    return 0;
  }
  const std::string_view address = without_blanks_around(line);
  FUZZ_CHECK(address.starts_with("http://127.0.0.1:" + std::to_string(port) + "/callback?"));
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte > 0x20 && byte != 0x7F);
  }
  if (verdict.kind == Kind::refused) {
    FUZZ_CHECK(verdict.status == 400 && verdict.code.empty());
    FUZZ_CHECK(verdict.message == desktopauth::wrong_state_message ||
               verdict.message == desktopauth::missing_code_message);
    return 0;
  }
  FUZZ_CHECK(verdict.status == 200);
  FUZZ_CHECK(!verdict.code.empty());
  for (const char c : verdict.code) {
    FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_');
  }
  FUZZ_CHECK(address.find("code=" + verdict.code) != std::string_view::npos);
  const std::string state_piece =
      expected_state.empty() ? std::string("state") : "state=" + expected_state;
  FUZZ_CHECK(address.find(state_piece) != std::string_view::npos);
  return 0;
}
