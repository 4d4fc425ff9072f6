#pragma once

#include "system/standard_stream.hpp"

#include <string>
#include <string_view>

namespace velnor {

// Standard output and standard error, behind an interface so that tests read what was printed.
class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
};

// Writes straight to standard output and standard error (see StandardStream). A write to standard
// output that fails (a full disk, a reader that went away) is remembered, and nothing more is
// written there: the program's output is then lost, and main reports that in its exit status.
//
// A stream that is a terminal gets its control characters escaped (see escape_controls), so that
// text from the service cannot drive the terminal; a pipe or a file gets the bytes exactly.
class StandardConsole final : public Console {
 public:
  StandardConsole();
  ~StandardConsole() override;
  StandardConsole(const StandardConsole&) = delete;
  StandardConsole& operator=(const StandardConsole&) = delete;

  void out(std::string_view text) override;
  void err(std::string_view text) override;
  // The error of the first write to standard output that failed, or 0.
  [[nodiscard]] int output_error() const { return output_error_; }

  // One stream's escaping when it is a terminal. A C1 control character is two bytes in UTF-8, a
  // bidirectional control three, and text may come in pieces split between them, so a piece's
  // last bytes may wait for the next.
  class TerminalStream {
   public:
    explicit TerminalStream(bool is_terminal) : is_terminal_(is_terminal) {}
    // What to write now for this piece.
    std::string take(std::string_view text);
    // What is left when nothing more will come.
    std::string finish();

   private:
    bool is_terminal_;
    std::string held_;
  };

 private:
  void write_out(std::string_view text);
  int output_error_ = 0;
  StandardStream output_{StandardStream::Which::output};
  StandardStream error_{StandardStream::Which::error};
  TerminalStream out_stream_;
  TerminalStream err_stream_;
};

// Keeps everything printed, for tests.
class CapturingConsole final : public Console {
 public:
  void out(std::string_view text) override { out_ += text; }
  void err(std::string_view text) override { err_ += text; }
  [[nodiscard]] const std::string& out_text() const { return out_; }
  [[nodiscard]] const std::string& err_text() const { return err_; }

 private:
  std::string out_;
  std::string err_;
};

}  // namespace velnor
