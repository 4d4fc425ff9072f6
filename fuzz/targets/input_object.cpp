// Any text after --input, and any content of the file or standard input it names: the reader gives
// an object, or one line that says what is wrong (naming the file on one line however its name is
// written), and never anything else. An object it gives is read as the same text would be read
// anywhere, and the arguments it becomes are written back as the same object.
#include "main/input_object.hpp"
#include "check.hpp"
#include "json/built_object.hpp"
#include "json/json_writer.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // A small limit, so that the size check is met as often as the content.
  const auto max_bytes = provider.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const std::string name = provider.ConsumeRandomLengthString(24);
  const std::string content = provider.ConsumeRandomLengthString(8192);
  std::string text;
  switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0:
      text = "-";
      break;
    case 1:
      text = "@" + name;
      break;
    default:
      text = provider.ConsumeRemainingBytesAsString();
  }
  velnor::MemoryInputFiles files;
  files.add_file(name, content);
  files.set_standard_input(content);

  const auto object = velnor::input_object(text, files, max_bytes);
  if (!object) {
    FUZZ_CHECK(!object.error().empty());
    FUZZ_CHECK(object.error().find('\n') == std::string::npos);
    FUZZ_CHECK(object.error().find('\r') == std::string::npos);
    FUZZ_CHECK(object.error().starts_with("--input"));
    return 0;
  }
  FUZZ_CHECK(object->root().is_object());
  const bool from_content = text == "-" || text.starts_with('@');
  if (from_content) FUZZ_CHECK(content.size() <= max_bytes);
  // The same object as the text read directly (a byte-order mark before a file's text left out).
  std::string source = from_content ? content : text;
  if (from_content && source.starts_with("\xEF\xBB\xBF")) source.erase(0, 3);
  const auto again = velnor::read_json(source);
  FUZZ_CHECK(again && again->is_object());
  FUZZ_CHECK(velnor::to_compact_json(object->root()) == velnor::to_compact_json(*again));

  // Its members as arguments are written back as the same object, in either form.
  velnor::BuiltObject arguments;
  for (const velnor::JsonMember& member : object->root().members())
    arguments.set(member.key, member.value);
  FUZZ_CHECK(velnor::to_compact_json(arguments) == velnor::to_compact_json(*again));
  FUZZ_CHECK(velnor::to_pretty_json(arguments) == velnor::to_pretty_json(*again));
  return 0;
}
