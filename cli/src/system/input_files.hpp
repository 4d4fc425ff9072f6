#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

// Why a file or standard input gave no text: the system refused it (with the system's own reason),
// or it held more than the reader takes.
struct InputReadFailure {
  enum class Kind { unreadable, too_large };
  Kind kind;
  std::string reason;  // the system's words, for `unreadable`
};

// The files and the standard input a person points a command at (`--input @file`, `--input -`),
// behind an interface so that tests choose what they hold. Both are read whole, as bytes, and
// never beyond `max_bytes`.
class InputFiles {
 public:
  virtual ~InputFiles() = default;
  [[nodiscard]] virtual std::expected<std::string, InputReadFailure> read_file(
      std::string_view path, std::size_t max_bytes) const = 0;
  [[nodiscard]] virtual std::expected<std::string, InputReadFailure> read_standard_input(
      std::size_t max_bytes) const = 0;
};

// The real files, by a UTF-8 path (wide on Windows), and the process's standard input.
class SystemInputFiles final : public InputFiles {
 public:
  [[nodiscard]] std::expected<std::string, InputReadFailure> read_file(
      std::string_view path, std::size_t max_bytes) const override;
  [[nodiscard]] std::expected<std::string, InputReadFailure> read_standard_input(
      std::size_t max_bytes) const override;
};

// Files and standard input held in memory, for tests and for tools that run velnor in-process. A
// path that is not there reads as "No such file or directory"; standard input is empty unless set.
class MemoryInputFiles final : public InputFiles {
 public:
  void add_file(std::string path, std::string content) {
    files_[std::move(path)] = std::move(content);
  }
  void set_standard_input(std::string content) { standard_input_ = std::move(content); }

  [[nodiscard]] std::expected<std::string, InputReadFailure> read_file(
      std::string_view path, std::size_t max_bytes) const override;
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
