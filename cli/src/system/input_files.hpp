#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// Why a file or standard input gave no text: the system refused it (with the system's own reason),
// it held more than the reader takes, or it is not the regular file the reader asked for.
struct InputReadFailure {
  enum class Kind { unreadable, too_large, not_regular };
  Kind kind;
  std::string reason;  // the system's words, for `unreadable`
};

// Which files a reader takes.
enum class FileKinds : std::uint8_t {
  // Whatever can be read: `--input @file` also takes a named pipe (a shell's `<(...)`), read as it
  // flows, as any filter reads one.
  any_readable,
  // Regular files only: a file of settings that every command reads, where a FIFO or a device
  // would block the first read for ever.
  regular_only,
};

// The files and the standard input a person points a command at (`--input @file`, `--input -`,
// the roots file of VELNOR_EXTRA_CA_CERTS), behind an interface so that tests choose what they
// hold. Both are read whole, as bytes, and never beyond `max_bytes`.
class InputFiles {
 public:
  virtual ~InputFiles() = default;
  [[nodiscard]] virtual std::expected<std::string, InputReadFailure> read_file(
      std::string_view path, std::size_t max_bytes, FileKinds kinds) const = 0;
  [[nodiscard]] virtual std::expected<std::string, InputReadFailure> read_standard_input(
      std::size_t max_bytes) const = 0;
};

// The real files, by a UTF-8 path (wide on Windows), and the process's standard input.
class SystemInputFiles final : public InputFiles {
 public:
  [[nodiscard]] std::expected<std::string, InputReadFailure> read_file(
      std::string_view path, std::size_t max_bytes, FileKinds kinds) const override;
  [[nodiscard]] std::expected<std::string, InputReadFailure> read_standard_input(
      std::size_t max_bytes) const override;
};

// Files and standard input held in memory, for tests and for tools that run velnor in-process. A
// path that is not there reads as "No such file or directory"; every file held is a regular one;
// standard input is empty unless set.
class MemoryInputFiles final : public InputFiles {
 public:
  void add_file(std::string path, std::string content) {
    files_[std::move(path)] = std::move(content);
  }
  void set_standard_input(std::string content) { standard_input_ = std::move(content); }

  [[nodiscard]] std::expected<std::string, InputReadFailure> read_file(
      std::string_view path, std::size_t max_bytes, FileKinds kinds) const override;
  [[nodiscard]] std::expected<std::string, InputReadFailure> read_standard_input(
      std::size_t max_bytes) const override;

 private:
  std::map<std::string, std::string, std::less<>> files_;
  std::string standard_input_;
};

// Reads standard input to its end as bytes (no line-end translation on any system), at most
// `max_bytes`. Each system's form lives in its own folder.
std::expected<std::string, InputReadFailure> read_standard_input_bytes(std::size_t max_bytes);

}  // namespace velnor
