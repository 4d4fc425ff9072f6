#include "system/input_files.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace velnor {
namespace {

InputReadFailure unreadable(int error) {
  return {InputReadFailure::Kind::unreadable, std::generic_category().message(error)};
}

InputReadFailure too_large() {
  return {InputReadFailure::Kind::too_large, {}};
}

// The path as the system's own form: on Windows the UTF-8 words become the wide name the file
// has, whatever the code page of the day.
std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::expected<std::string, InputReadFailure> SystemInputFiles::read_file(std::string_view path,
                                                                         std::size_t max_bytes,
                                                                         FileKinds kinds) const {
  // A folder is refused by what it is, before anything is read: how a stream reads one differs
  // between C++ libraries (GNU's fails with EISDIR, LLVM's reads it as an empty file). A link is
  // judged by what it leads to.
  std::error_code status_unknown;
  const auto type = std::filesystem::status(path_of(path), status_unknown).type();
  if (type == std::filesystem::file_type::directory) return std::unexpected(unreadable(EISDIR));
  // Only a file the system calls regular is opened: a missing one is not tried either, since
  // Wine reports a FIFO as missing and would then open and read it.
  if (kinds == FileKinds::regular_only && type != std::filesystem::file_type::regular) {
    if (type == std::filesystem::file_type::not_found) return std::unexpected(unreadable(ENOENT));
    return std::unexpected(InputReadFailure{InputReadFailure::Kind::not_regular, {}});
  }
  errno = 0;
  std::ifstream file(path_of(path), std::ios::binary);
  if (!file) return std::unexpected(unreadable(errno != 0 ? errno : ENOENT));
  // One byte more than is taken tells a file of exactly the limit from a larger one.
  std::string content(max_bytes + 1, '\0');
  errno = 0;
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (file.bad() || (file.fail() && !file.eof())) {
    return std::unexpected(unreadable(errno != 0 ? errno : EIO));
  }
  const auto count = static_cast<std::size_t>(file.gcount());
  if (count > max_bytes) return std::unexpected(too_large());
  content.resize(count);
  return content;
}

std::expected<std::string, InputReadFailure> SystemInputFiles::read_standard_input(
    std::size_t max_bytes) const {
  return read_standard_input_bytes(max_bytes);
}

std::expected<std::string, InputReadFailure> MemoryInputFiles::read_file(
    std::string_view path, std::size_t max_bytes, FileKinds /*kinds*/) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::unexpected(unreadable(ENOENT));
  if (found->second.size() > max_bytes) return std::unexpected(too_large());
  return found->second;
}

std::expected<std::string, InputReadFailure> MemoryInputFiles::read_standard_input(
    std::size_t max_bytes) const {
  if (standard_input_.size() > max_bytes) return std::unexpected(too_large());
  return standard_input_;
}

}  // namespace velnor
