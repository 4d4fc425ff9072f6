#include "support/credential_manager_entries.hpp"

#include "support/run_velnor.hpp"
#include "support/wine_log.hpp"

#include <iconv.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <type_traits>

namespace velnor::test_support {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

std::string hex(const std::string& bytes) {
  std::string out;
  for (const unsigned char byte : bytes) {
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xf];
  }
  return out;
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

std::optional<std::string> unhex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

struct IconvClose {
  void operator()(iconv_t converter) const { iconv_close(converter); }
};

// The text in another encoding, by the C library's converter rather than velnor's own, so that the
// tests check velnor's encoding against an independent one; nothing when the text is not valid in
// its encoding (an unpaired surrogate, a byte that is not UTF-8).
std::optional<std::string> convert(const std::string& text, const char* from, const char* to) {
  const iconv_t opened = iconv_open(to, from);
  if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose> converter(opened);
  std::string in = text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  if (iconv(converter.get(), &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1))
    return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// The text of a blob shown in hex, read as UTF-16 little-endian; nothing when it is not.
std::optional<std::string> text_of_blob(const std::string& blob_hex) {
  const auto bytes = unhex(blob_hex);
  if (!bytes || bytes->size() % 2 != 0) return std::nullopt;
  return convert(*bytes, "UTF-16LE", "UTF-8");
}

// Runs the helper. Each of its actions can be repeated without harm (it reads an entry, writes
// the same entry, or removes it), so a run that lost its exit status as Wine's process ended is
// run again rather than failing the test that only wanted the keychain looked at.
RunResult run_helper(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& environment) {
  RunResult result = run_program(argv, environment, 60);
  for (int again = 0; again < times_made_again_under_wine && lost_its_status_at_exit(result);
       ++again) {
    note_lost_status(argv, result.err);
    result = run_program(argv, environment, 60);
  }
  return result;
}

}  // namespace

std::vector<std::string> credential_dump_command() {
  return command_words("VELNOR_CREDENTIAL_DUMP");
}

std::string utf16le_hex(const std::string& utf8) {
  const auto units = convert(utf8, "UTF-8", "UTF-16LE");
  return units ? hex(*units) : "(not UTF-8)";
}

struct CredentialManagerEntries::Dump {
  RunResult run;
  std::map<std::string, std::string> fields;  // empty when there is no entry
};

CredentialManagerEntries::Dump CredentialManagerEntries::dump(const std::string& account) const {
  std::vector<std::string> argv = command_;
  argv.push_back(account + ".Velnor CLI");
  Dump dump{run_helper(argv, launcher_environment()), {}};
  if (dump.run.status != 0) return dump;
  std::istringstream lines(dump.run.out);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) dump.fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return dump;
}

bool CredentialManagerEntries::store(const std::string& account, const std::string& text) const {
  std::vector<std::string> argv = command_;
  argv.insert(argv.end(), {"--store", account + ".Velnor CLI", account, hex(text)});
  const RunResult stored = run_helper(argv, launcher_environment());
  if (stored.status != 0) ADD_FAILURE() << "credential_dump.exe --store failed: " << stored.err;
  return stored.status == 0;
}

std::optional<std::string> CredentialManagerEntries::lookup(const std::string& account) const {
  const Dump found = dump(account);
  // Exit status 2 says there is no entry; anything else but 0 is a dump that did not work, which
  // must not pass for an entry that is gone.
  if (found.run.status != 0 && found.run.status != 2) {
    ADD_FAILURE() << "credential_dump.exe failed: " << found.run.out << found.run.err;
  }
  const auto blob = found.fields.find("blob");
  if (blob == found.fields.end()) return std::nullopt;
  return text_of_blob(blob->second);
}

bool CredentialManagerEntries::clear(const std::string& account) const {
  std::vector<std::string> argv = command_;
  argv.insert(argv.end(), {"--remove", account + ".Velnor CLI"});
  const RunResult removed = run_helper(argv, launcher_environment());
  if (removed.status != 0) ADD_FAILURE() << "credential_dump.exe --remove failed: " << removed.err;
  return removed.status == 0;
}

::testing::AssertionResult CredentialManagerEntries::holds_exactly(const std::string& account,
                                                                   const std::string& text) const {
  const Dump found = dump(account);
  if (found.run.status != 0) {
    return ::testing::AssertionFailure()
           << "no entry for " << account << ": " << found.run.out << found.run.err;
  }
  const std::map<std::string, std::string> expected = {
      {"type", "1"},  // CRED_TYPE_GENERIC
      {"target", account + ".Velnor CLI"},
      {"user", account},
      {"persist", "3"},  // CRED_PERSIST_ENTERPRISE
      {"attributes", "0"},
      {"blob", utf16le_hex(text)},
  };
  bool same = true;
  for (const auto& [field, value] : expected) {
    const auto got = found.fields.find(field);
    if (got == found.fields.end() || got->second != value) same = false;
  }
  // No alias: the API gives none either as an empty text or as no text at all.
  const auto alias = found.fields.find("alias");
  if (alias == found.fields.end() || (alias->second != "" && alias->second != "(null)")) {
    same = false;
  }
  const auto comment = found.fields.find("comment");
  if (comment == found.fields.end() || comment->second.empty() || comment->second == "(null)") {
    same = false;
  }
  if (!same) {
    std::string wanted;
    for (const auto& [field, value] : expected)
      wanted += field + "=" + value + "\n";
    return ::testing::AssertionFailure() << "the entry of " << account << " is\n"
                                         << found.run.out << "expected\n"
                                         << wanted << "alias= (or none)\ncomment=(some text)";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velnor::test_support
