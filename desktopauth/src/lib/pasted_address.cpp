#include "lib/pasted_address.hpp"

#include "lib/loopback_listener.hpp"
#include "text/utf8.hpp"

#include <algorithm>

namespace desktopauth {
namespace {

std::string_view trimmed(std::string_view line) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// A browser's address bar never holds these; the request line would end or break at them.
bool is_outside_an_address(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f;
}

}  // namespace

RequestVerdict judge_pasted_address(std::string_view line, std::uint16_t port,
                                    std::string_view expected_state) {
  const RequestVerdict not_found = handle_request_line("", expected_state);
  const std::string_view address = trimmed(line);
  if (address.size() > max_request_line || !utf8::is_valid(address) ||
      std::ranges::any_of(address, is_outside_an_address)) {
    return not_found;
  }
  // Only the address the browser was sent to: the same host, written the same way, and the same
  // port (a "/" must follow it, so that 80 does not pass for 8080).
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  if (!address.starts_with(origin)) return not_found;
  const std::string_view target = address.substr(origin.size());
  if (!target.starts_with('/')) return not_found;
  return handle_request_line("GET " + std::string(target), expected_state);
}

}  // namespace desktopauth
