#include "client/added_roots.hpp"

#include <filesystem>
#include <fstream>

namespace velnor {

AddedRootsRequest read_added_roots_request(const Environment& env) {
  AddedRootsRequest request;
  request.extra_file = nonempty_text_variable(env, "VELNOR_EXTRA_CA_CERTS");
  request.system_roots = env.get("VELNOR_USE_SYSTEM_CA") == "1";
  return request;
}

std::expected<std::string, std::string> read_extra_roots_file(const std::string& path) {
  const auto cannot_read = [&path] {
    return std::unexpected("The file that VELNOR_EXTRA_CA_CERTS names, " + path +
                           ", could not be read. Check the path, or unset the variable.");
  };
  // The path is UTF-8 text; a path object made from it opens the same file on every system
  // (on Windows through the wide interfaces).
  const std::u8string utf8_path(path.begin(), path.end());
  const std::filesystem::path file(utf8_path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return cannot_read();
  std::ifstream in(file, std::ios::binary);
  if (!in) return cannot_read();
  std::string bytes(max_extra_roots_file + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return cannot_read();
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > max_extra_roots_file) {
    return std::unexpected("The file that VELNOR_EXTRA_CA_CERTS names, " + path +
                           ", is larger than " +
                           std::to_string(max_extra_roots_file / 1024 / 1024) +
                           " MB, too large to be a file of certificates.");
  }
  return bytes;
}

std::string no_certificate_in_extra_roots_message(const std::string& path) {
  return "The file that VELNOR_EXTRA_CA_CERTS names, " + path +
         ", holds no PEM certificate. It should hold one or more \"-----BEGIN CERTIFICATE-----\" "
         "blocks.";
}

}  // namespace velnor
