#include "support/credential_manager_entries.hpp"

#include "support/run_velnor.hpp"

#include <cstdlib>
#include <map>
#include <sstream>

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

// Decodes UTF-8 into code points; nothing for text that is not UTF-8.
std::optional<std::vector<char32_t>> code_points(const std::string& utf8) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || i + length > utf8.size()) return std::nullopt;
    char32_t point = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xc0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3f);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xc0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xe0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  }
}

// The text of a blob shown in hex, read as UTF-16 little-endian; nothing when it is not.
std::optional<std::string> text_of_blob(const std::string& blob_hex) {
  if (blob_hex.size() % 4 != 0) return std::nullopt;
  std::vector<char32_t> units;
  for (std::size_t i = 0; i < blob_hex.size(); i += 4) {
    int digits[4];
    for (int k = 0; k < 4; ++k) {
      digits[k] = hex_value(blob_hex[i + k]);
      if (digits[k] < 0) return std::nullopt;
    }
    units.push_back(
        static_cast<char32_t>(digits[2] << 12 | digits[3] << 8 | digits[0] << 4 | digits[1]));
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t point = units[i];
    if (point >= 0xd800 && point < 0xdc00) {
      if (i + 1 == units.size() || units[i + 1] < 0xdc00 || units[i + 1] >= 0xe000) {
        return std::nullopt;
      }
      point = 0x10000 + ((point - 0xd800) << 10) + (units[++i] - 0xdc00);
    } else if (point >= 0xdc00 && point < 0xe000) {
      return std::nullopt;
    }
    append_utf8(text, point);
  }
  return text;
}

}  // namespace

std::vector<std::string> credential_dump_command() {
  std::vector<std::string> words;
  if (const char* command = std::getenv("VELNOR_CREDENTIAL_DUMP")) {
    std::istringstream text(command);
    for (std::string word; text >> word;)
      words.push_back(word);
  }
  return words;
}

std::string utf16le_hex(const std::string& utf8) {
  const auto points = code_points(utf8);
  if (!points) return "(not UTF-8)";
  std::string bytes;
  const auto add_unit = [&bytes](char32_t unit) {
    bytes += static_cast<char>(unit & 0xff);
    bytes += static_cast<char>(unit >> 8);
  };
  for (const char32_t point : *points) {
    if (point < 0x10000) {
      add_unit(point);
    } else {
      add_unit(0xd800 + ((point - 0x10000) >> 10));
      add_unit(0xdc00 + ((point - 0x10000) & 0x3ff));
    }
  }
  return hex(bytes);
}

struct CredentialManagerEntries::Dump {
  RunResult run;
  std::map<std::string, std::string> fields;  // empty when there is no entry
};

CredentialManagerEntries::Dump CredentialManagerEntries::dump(const std::string& account) const {
  std::vector<std::string> argv = command_;
  argv.push_back(account + ".Velnor CLI");
  Dump dump{run_program(argv, launcher_environment(), 60), {}};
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
  return run_program(argv, launcher_environment(), 60).status == 0;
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
  return run_program(argv, launcher_environment(), 60).status == 0;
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
