/*
 * Runs the secret-tool command to store, look up, clear and inspect velnor's entries, so that
 * tests see the keychain from outside velnor. Each method builds the command's words and passes
 * them to one helper, which starts a shell through run_program on the object's bus. Results come
 * back as an exit status or as text, and the two search methods read that text line by line.
 */
#include "support/secret_tool.hpp"

#include "support/run_velnor.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace velnor::test_support {
namespace {

RunResult secret_tool(const std::string& bus, std::vector<std::string> words,
                      const std::string& input = {}) {
  // The secret goes in on standard input, which run_program leaves empty, hence the shell.
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s' \"$0\" | secret-tool \"$@\"",
                                   input};
  // With sh -c, the word after the script becomes $0 and the rest become "$@", so the input must
  // come before the command's words. The script's printf adds no newline, which keeps the stored
  // secret exactly the text given.
  for (auto& word : words)
    argv.push_back(std::move(word));
  // A command still running after 30 seconds is killed and has status -1, which the callers treat
  // like any other failure.
  return run_program(argv, {{"PATH", "/usr/bin:/bin"}, {"DBUS_SESSION_BUS_ADDRESS", bus}}, 30);
}

}  // namespace

std::optional<std::string> session_bus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return std::nullopt;
  return std::string(bus);
}

bool SecretTool::store(const std::string& account, const std::string& text) const {
  return secret_tool(
             bus_,
             {"store", "--label=stored by a test", "service", "Velnor CLI", "username", account},
             text)
             .status == 0;
}

std::optional<std::string> SecretTool::lookup(const std::string& account) const {
  const auto found = secret_tool(bus_, {"lookup", "service", "Velnor CLI", "username", account});
  // A non-zero status gives nothing whatever its cause, so an absent entry and a failed command
  // look the same to the caller.
  if (found.status != 0) return std::nullopt;
  return found.out;
}

bool SecretTool::clear(const std::string& account) const {
  return secret_tool(bus_, {"clear", "service", "Velnor CLI", "username", account}).status == 0;
}

std::pair<int, int> SecretTool::items_and_attributes(const std::string& account) const {
  const auto found =
      secret_tool(bus_, {"search", "--all", "service", "Velnor CLI", "username", account});
  // Both streams are searched because an item's lines are divided between them; only line
  // beginnings are counted, so their relative order does not matter.
  std::istringstream lines(found.out + found.err);
  int items = 0;
  int attributes = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[/")) ++items;
    if (line.starts_with("attribute.")) ++attributes;
  }
  return {items, attributes};
}

::testing::AssertionResult SecretTool::holds_exactly(const std::string& account,
                                                     const std::string& text) const {
  // secret-tool shows each item as a "[/path]" line, then its fields, the attributes among them
  // (on standard error) as "attribute.<name> = <value>" lines.
  const auto found =
      secret_tool(bus_, {"search", "--all", "service", "Velnor CLI", "username", account});
  std::istringstream lines(found.out + found.err);
  int items = 0;
  std::vector<std::string> attributes;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[/")) ++items;
    if (line.starts_with("attribute.")) attributes.push_back(line);
  }
  // Sorting makes the comparison independent of the order shown; the expected list below is
  // already sorted, service before username.
  std::sort(attributes.begin(), attributes.end());
  const std::vector<std::string> expected = {"attribute.service = Velnor CLI",
                                             "attribute.username = " + account};
  if (items != 1 || attributes != expected) {
    return ::testing::AssertionFailure() << items << " item(s) for " << account << ", shown as:\n"
                                         << found.out << found.err;
  }
  const auto secret = lookup(account);
  // An empty optional differs from every string, so a failed lookup is a mismatch even when the
  // expected text is empty.
  if (secret != text) {
    return ::testing::AssertionFailure()
           << "the secret is " << secret.value_or("(none)") << "\nexpected " << text;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velnor::test_support
