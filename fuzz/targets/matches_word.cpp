// The word of "velnor tools <word>" against the names, titles and descriptions the service sent:
// any bytes on either side, valid UTF-8 or not, must neither crash the lower-casing nor the
// search, and a word without hyphens or spaces always finds a name equal to itself.
#include "check.hpp"
#include "json/json_writer.hpp"
#include "json/owned_json.hpp"
#include "output/tool_list.hpp"
#include "text/utf8.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string word = provider.ConsumeRandomLengthString(64);
  const std::string name = provider.ConsumeRandomLengthString(128);
  const std::string title = provider.ConsumeRandomLengthString(128);
  const std::string description = provider.ConsumeRemainingBytesAsString();
  // The reader never hands on text that is not UTF-8, so the tool's members are UTF-8 here too.
  if (!utf8::is_valid(name) || !utf8::is_valid(title) || !utf8::is_valid(description)) {
    return 0;
  }
  // The tool as it comes from the service: read from its text.
  const auto tool = velnor::read_json_document(velnor::to_compact_json(
      velnor::Json{{"name", name}, {"title", title}, {"description", description}}));
  FUZZ_CHECK(tool.has_value());
  (void)velnor::matches_word(tool->root(), word, {"name", "title"});
  (void)velnor::matches_word(tool->root(), word, {"description"});

  if (utf8::is_valid(word) && word.find_first_of("- ") == std::string::npos) {
    const auto named =
        velnor::read_json_document(velnor::to_compact_json(velnor::Json{{"name", word}}));
    FUZZ_CHECK(named.has_value() && velnor::matches_word(named->root(), word, {"name"}));
  }
  FUZZ_CHECK(velnor::matches_word(tool->root(), "", {"title"}));
  return 0;
}
