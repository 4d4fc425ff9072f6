/*
 * Turns the text after --input into a parsed JSON object, or into a failure message for the user.
 * input_object picks the source; a file and standard input share read_failure for a failed read
 * and object_from for parsing, while text given directly is parsed in place. Each path checks that
 * the root is an object, so a caller may rely on that.
 */
#include "main/input_object.hpp"

#include "system/terminal_text.hpp"

namespace velnor {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view example = R"({"query": "smith"})";

// The two byte orders of UTF-16, told by their marks; UTF-16 without a mark is not recognised here
// and gets the general message.
bool starts_as_utf16(std::string_view text) {
  return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
}

// Integer division drops any remainder: 16777216 gives "16 MiB", so the text is exact only for a
// limit in whole MiB.
std::string size_text(std::size_t max_bytes) {
  return std::to_string(max_bytes / (1024 * 1024)) + " MiB";
}

// Where the text came from, as a failure names it.
struct Source {
  std::string name;  // the file name as typed, or "standard input"
  bool is_file;
  // The name as a message shows it: a file name may hold a line break, and a message is one line.
  [[nodiscard]] std::string shown() const { return one_line(name); }
};

std::string out_of_memory(std::string_view source) {
  return "velnor ran out of memory reading " + std::string(source) +
         ". Free some memory and try again.";
}

// The text is handed over whole to the document, which decodes it where it stands.
std::expected<JsonDocument, std::string> object_from(std::string content, const Source& source) {
  if (std::string_view(content).starts_with(byte_order_mark)) {
    content.erase(0, byte_order_mark.size());
  }
  // Noted before the move below, after which content can no longer be relied on.
  const bool utf16 = starts_as_utf16(content);
  auto object = read_json_document(std::move(content));
  if (object && object->root().is_object()) return std::move(*object);
  // Checked ahead of the other failures, which would blame the content when only memory was
  // lacking.
  if (!object && object.error() == JsonReadFailure::out_of_memory) {
    return std::unexpected(out_of_memory(source.shown()));
  }
  if (utf16) {
    return std::unexpected("--input could not read " + source.shown() +
                           ": it is UTF-16 text. Save it as UTF-8.");
  }
  if (source.is_file) {
    return std::unexpected("--input @" + source.shown() +
                           " takes a file that holds a JSON object, such as " +
                           std::string(example) + ".");
  }
  return std::unexpected("--input - takes a JSON object on standard input, such as " +
                         std::string(example) + ".");
}

std::string read_failure(const InputReadFailure& failure, const Source& source,
                         std::size_t max_bytes) {
  if (failure.kind == InputReadFailure::Kind::too_large) {
    return "--input could not read " + source.shown() + ": it is larger than " +
           size_text(max_bytes) + ".";
  }
  return "--input could not read " + source.shown() + ": " + failure.reason + ".";
}

}  // namespace

std::expected<JsonDocument, std::string> input_object(std::string_view text,
                                                      const InputFiles& files,
                                                      std::size_t max_bytes) {
  // Only "-" alone means standard input; "-3" goes on to be parsed as JSON and is refused because
  // it is not an object.
  if (text == "-") {
    const Source source{"standard input", false};
    auto content = files.read_standard_input(max_bytes);
    if (!content) return std::unexpected(read_failure(content.error(), source, max_bytes));
    return object_from(std::move(*content), source);
  }
  if (text.starts_with('@')) {
    // "@args.json" gives the name "args.json"; a lone "@" is stopped before any read.
    const Source source{std::string(text.substr(1)), true};
    if (source.name.empty()) return std::unexpected("--input @ needs a file name after the @.");
    auto content = files.read_file(source.name, max_bytes, FileKinds::any_readable);
    if (!content) return std::unexpected(read_failure(content.error(), source, max_bytes));
    return object_from(std::move(*content), source);
  }
  // max_bytes limits only the two readers, not text already given on the command line.
  auto object = read_json_document(std::string(text));
  if (!object && object.error() == JsonReadFailure::out_of_memory) {
    return std::unexpected(out_of_memory("the JSON after --input"));
  }
  if (!object || !object->root().is_object()) {
    return std::unexpected("--input takes a JSON object, such as '{\"query\": \"smith\"}'.");
  }
  return std::move(*object);
}

}  // namespace velnor
