// Any request line against any expected state: the listener's judgement is one of its three
// answers with one of its own fixed texts (nothing of the request is ever put in the page), and a
// code is handed on only for a GET of /callback that carries exactly the expected state and a
// code of letters, digits, "-" and "_".
#include "lib/request_line.hpp"
#include "check.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string expected_state = provider.ConsumeRandomLengthString(48);
  const std::string line = provider.ConsumeRemainingBytesAsString();
  const auto verdict = desktopauth::handle_request_line(line, expected_state);

  using Kind = desktopauth::RequestVerdict::Kind;
  switch (verdict.kind) {
    case Kind::keep_waiting:
      FUZZ_CHECK(verdict.status == 404);
      FUZZ_CHECK(verdict.title == desktopauth::not_found_title && verdict.message.empty());
      break;
    case Kind::refused:
      FUZZ_CHECK(verdict.status == 400);
      FUZZ_CHECK(verdict.title == desktopauth::unfinished_title);
      FUZZ_CHECK(verdict.message == desktopauth::wrong_state_message ||
                 verdict.message == desktopauth::missing_code_message);
      FUZZ_CHECK(line.starts_with("GET /callback?"));
      break;
    case Kind::signed_in: {
      FUZZ_CHECK(verdict.status == 200);
      FUZZ_CHECK(verdict.title == desktopauth::signed_in_title);
      FUZZ_CHECK(verdict.message == desktopauth::signed_in_message);
      FUZZ_CHECK(line.starts_with("GET /callback?"));
      FUZZ_CHECK(!verdict.code.empty());
      for (const char c : verdict.code) {
        FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_');
      }
      // A bare "state" piece is an empty state, so only an empty expected state is met without "=".
      const std::string state_piece =
          expected_state.empty() ? std::string("state") : "state=" + expected_state;
      FUZZ_CHECK(line.find(state_piece) != std::string::npos);
      FUZZ_CHECK(line.find("code=" + verdict.code) != std::string::npos);
      break;
    }
  }
  if (verdict.kind != Kind::signed_in) FUZZ_CHECK(verdict.code.empty());
  return 0;
}
