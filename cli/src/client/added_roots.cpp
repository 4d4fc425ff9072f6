/*
 * Turns the environment's choice of added roots into settings, vets the files and folders they
 * lead to, and splits a PEM text into its certificate blocks. The settings come first, since they
 * supply the paths that the reading and checking functions take. Failures come back as finished
 * sentences for the person, which name the variable to change, and not as error codes. The PEM
 * splitter only finds the blocks and their line numbers; a caller that cannot decode one passes it
 * back to get the message for it.
 */
#include "client/added_roots.hpp"

#include "system/debug_log.hpp"

#include <algorithm>
#include <filesystem>

namespace velnor {
namespace {

constexpr std::string_view variable = "VELNOR_EXTRA_CA_CERTS";

// A path as a message shows it: one line of printable text, whatever bytes it holds.
std::string the_file(const std::string& path) {
  // Ends in a comma, so each caller goes on with a clause that starts with a space.
  return "The file that " + std::string(variable) + " names, " + debug_line_text(path) + ",";
}

}  // namespace

AddedRootsSettings read_added_roots_settings(const Environment& env) {
  AddedRootsSettings settings;
  settings.extra_file = nonempty_text_variable(env, variable);
  // An unset or empty variable asks for nothing. A value that is there but did not come through as
  // text is kept as an error, so that it is not mistaken for no request.
  if (const auto raw = env.get(variable); !settings.extra_file && raw && !raw->empty()) {
    settings.extra_file_unusable = std::string(variable) + " names " + debug_line_text(*raw) +
                                   ", a path that is not UTF-8 text, which velnor does not open. "
                                   "Name the file by a path in UTF-8, or unset the variable.";
  }
  // Only the exact text "1" turns this on; "true", "0" or an unset variable leaves it off, and
  // then the two SSL_CERT names are not looked up.
  settings.system_roots = env.get("VELNOR_USE_SYSTEM_CA") == "1";
  if (settings.system_roots) {
    settings.system_file = nonempty_text_variable(env, "SSL_CERT_FILE");
    settings.system_folders = nonempty_text_variable(env, "SSL_CERT_DIR");
  }
  return settings;
}

std::expected<std::string, std::string> read_extra_roots_file(const InputFiles& files,
                                                              const std::string& path) {
  auto bytes = files.read_file(path, max_extra_roots_file, FileKinds::regular_only);
  if (bytes) return std::move(*bytes);
  // Size is the one failure with a message of its own, since checking the path would not help
  // there. The limit prints as 4: 4 * 1024 * 1024 divided twice by 1024.
  if (bytes.error().kind == InputReadFailure::Kind::too_large) {
    return std::unexpected(the_file(path) + " is larger than " +
                           std::to_string(max_extra_roots_file / 1024 / 1024) +
                           " MB, too large to be a file of certificates.");
  }
  return std::unexpected(the_file(path) +
                         " could not be read. Check the path, or unset the variable.");
}

namespace {

// The place as a message names it: by the variable that named it, or as the system's own.
std::string the_place(std::string_view kind, const std::string& path, std::string_view variable) {
  const std::string shown = debug_line_text(path);
  return variable.empty() ? "The system's roots " + std::string(kind) + ", " + shown + ","
                          : "The " + std::string(kind) + " that " + std::string(variable) +
                                " names, " + shown + ",";
}

std::string what_to_do(std::string_view variable) {
  // With no variable behind the path, the person can only give up the system's roots as a whole.
  return variable.empty() ? " Unset VELNOR_USE_SYSTEM_CA."
                          : " Name another, or unset " + std::string(variable) + ".";
}

// A name OpenSSL looks a certificate or revocation list up by in a folder: eight hexadecimal
// digits, a dot, an optional "r" and a number.
bool is_lookup_name(std::string_view name) {
  // Ten characters is the shortest such name, as in "0a1b2c3d.0", and the test also keeps the
  // reads of the first nine in range. "0a1b2c3d.r" is long enough too, but fails below because no
  // digit is left after the "r".
  if (name.size() < 10 || name[8] != '.') return false;
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (!std::all_of(name.begin(), name.begin() + 8, hex)) return false;
  std::string_view number = name.substr(9);
  if (number.starts_with('r')) number.remove_prefix(1);
  return !number.empty() &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::expected<void, std::string> check_system_roots_file(const std::string& path,
                                                         std::string_view variable) {
  // Going through char8_t makes the path be read as UTF-8 whatever the platform's narrow encoding
  // is.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  // status follows links, so a link that leads nowhere counts as absent too. A status that cannot
  // be found out is not the regular type, and is refused below.
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (status.type() != std::filesystem::file_type::regular) {
    return std::unexpected(the_place("file", path, variable) +
                           " is not a regular file, so velnor does not read roots from it." +
                           what_to_do(variable));
  }
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > max_extra_roots_file) {
    return std::unexpected(the_place("file", path, variable) + " is larger than " +
                           std::to_string(max_extra_roots_file / 1024 / 1024) +
                           " MB, too large to be a file of certificates." + what_to_do(variable));
  }
  return {};
}

std::expected<void, std::string> check_system_roots_folder(const std::string& path,
                                                           std::string_view variable) {
  const std::filesystem::path folder(std::u8string(path.begin(), path.end()));
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (status.type() != std::filesystem::file_type::directory) {
    return std::unexpected(the_place("folder", path, variable) +
                           " is not a folder, so velnor does not read roots from it." +
                           what_to_do(variable));
  }
  // Only the names OpenSSL would open are looked at; a link is judged by what it leads to.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!is_lookup_name(name)) continue;
    const auto type = std::filesystem::status(entry->path(), error).type();
    // The entry's type alone decides. The code is cleared because the loop tests the same
    // variable, and one entry's failed look-up is no reason to stop.
    error.clear();
    // A link that leads nowhere, or a file removed since the folder was listed, gives not_found
    // and is passed over. A subfolder or FIFO with a look-up name is refused.
    if (type == std::filesystem::file_type::regular ||
        type == std::filesystem::file_type::not_found) {
      continue;
    }
    return std::unexpected(the_place("folder", path, variable) + " holds " + debug_line_text(name) +
                           ", which is not a regular file, so velnor does not read roots from "
                           "it." +
                           what_to_do(variable));
  }
  return {};
}

// The blocks' texts are views into `pem`, so its bytes must outlive the result. An END line with
// no BEGIN before it is ignored, and a text without any BEGIN gives an empty list.
std::vector<PemCertificateBlock> pem_certificate_blocks(std::string_view pem) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";
  std::vector<PemCertificateBlock> blocks;
  std::size_t from = 0;
  std::size_t line = 1;
  std::size_t counted_to = 0;  // the lines before this offset are counted in `line`
  while (true) {
    const std::size_t start = pem.find(begin, from);
    if (start == std::string_view::npos) break;
    line += static_cast<std::size_t>(
        std::count(pem.begin() + static_cast<std::ptrdiff_t>(counted_to),
                   pem.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    counted_to = start;
    const std::size_t next = pem.find(begin, start + begin.size());
    const std::size_t stop = pem.find(end, start + begin.size());
    PemCertificateBlock block;
    block.line = line;
    // An END found beyond the next BEGIN belongs to that later block. For BEGIN, BEGIN, END the
    // result is a block cut off and then a complete one.
    if (stop == std::string_view::npos || (next != std::string_view::npos && next < stop)) {
      // Cut off: what follows, up to the next block, is all it has.
      block.text = pem.substr(start, next == std::string_view::npos ? next : next - start);
      // Resumes at the next BEGIN itself, not after it, so that the next pass finds it.
      from = next == std::string_view::npos ? pem.size() : next;
    } else {
      from = stop + end.size();
      block.text = pem.substr(start, from - start);
      // Says only that both marker lines are there; what stands between them is not looked at.
      block.complete = true;
    }
    blocks.push_back(block);
    if (from >= pem.size()) break;
  }
  return blocks;
}

std::string no_certificate_in_extra_roots_message(const std::string& path) {
  return the_file(path) +
         " holds no PEM certificate. It should hold one or more \"-----BEGIN CERTIFICATE-----\" "
         "blocks.";
}

std::string damaged_certificate_in_extra_roots_message(const std::string& path,
                                                       const PemCertificateBlock& block) {
  return the_file(path) + " holds a damaged certificate: the block that begins on line " +
         std::to_string(block.line) + (block.complete ? " cannot be read" : " has no end line") +
         ". Mend or remove that block, or unset the variable.";
}

}  // namespace velnor
