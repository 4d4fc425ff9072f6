// A tool's flag words against its input schema, both random: the schema comes from the service and
// the words from the command line. Whatever they hold, building the arguments either fails with a
// message or gives an object that writes and reads back as itself (it is sent on the wire), whose
// keys the schema lists when it has a property list and no --input was given; and each converted
// value is of the kind its type asks for.
#include "main/tool_arguments.hpp"
#include "check.hpp"
#include "json/json_writer.hpp"
#include "json/owned_json.hpp"
#include "text/utf8.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using velnor::Json;

constexpr std::array<const char*, 7> type_names = {"integer", "boolean", "number", "object",
                                                   "string",  "array",   "null"};

Json random_scalar(FuzzedDataProvider& provider) {
  switch (provider.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return provider.ConsumeIntegral<std::int64_t>();
    case 1:
      return provider.ConsumeBool();
    case 2:
      return provider.ConsumeFloatingPoint<double>();
    case 3:
      return nullptr;
    default:
      return provider.ConsumeRandomLengthString(16);
  }
}

// A property schema built from the bytes: a type (a name, a list of names, or something odd), and
// at times an enum and an items schema.
Json random_property(FuzzedDataProvider& provider, int depth = 0) {
  Json property = Json::object();
  switch (provider.ConsumeIntegralInRange(0, 3)) {
    case 0:
      property["type"] = provider.PickValueInArray(type_names);
      break;
    case 1:
      property["type"] = Json::array({"null", provider.PickValueInArray(type_names)});
      break;
    case 2:
      property["type"] = random_scalar(provider);
      break;
    default:
      break;
  }
  if (provider.ConsumeBool()) {
    Json values = Json::array();
    const int count = provider.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i)
      values.push_back(random_scalar(provider));
    property["enum"] = values;
  }
  if (depth == 0 && provider.ConsumeBool()) property["items"] = random_property(provider, 1);
  return property;
}

// A schema built here, as the program holds one that the service sent: read from its text. Nothing
// when its strings are not UTF-8, which no answer that is read can hold.
std::optional<velnor::JsonDocument> as_sent(const Json& value) {
  auto document = velnor::read_json_document(velnor::to_compact_json(value));
  if (!document) return std::nullopt;
  return std::move(*document);
}

template <typename Value>
bool reads_back(const Value& value) {
  const auto again = velnor::read_json(velnor::to_pretty_json(value));
  return again && velnor::to_compact_json(*again) == velnor::to_compact_json(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);

  // One conversion on its own.
  const std::string key = provider.ConsumeRandomLengthString(16);
  const std::string text = provider.ConsumeRandomLengthString(64);
  const Json property = provider.ConsumeBool() ? random_property(provider) : Json();
  const auto sent_property = as_sent(property);
  if (!sent_property) return 0;
  if (const auto value = velnor::convert_value(key, text, sent_property->root())) {
    const Json& type =
        property.is_object() && property.contains("type") ? property["type"] : Json();
    const std::string type_name = type.is_string() ? type.get<std::string>() : "";
    if (type_name == "integer") FUZZ_CHECK(value->is_number_integer());
    if (type_name == "boolean") FUZZ_CHECK(value->is_boolean());
    if (type_name == "number") {
      FUZZ_CHECK(value->is_number_float() && std::isfinite(value->get<double>()));
    }
    if (type_name == "object") FUZZ_CHECK(value->is_object());
    if (type_name == "string") FUZZ_CHECK(value->is_string() && *value == Json(text));
    if (utf8::is_valid(text)) FUZZ_CHECK(reads_back(*value));
  } else {
    FUZZ_CHECK(value.error().starts_with("--"));
  }

  // A whole schema and a run of words.
  Json schema = Json::object();
  const bool with_properties = provider.ConsumeBool();
  if (with_properties) {
    Json properties = Json::object();
    const int count = provider.ConsumeIntegralInRange(0, 5);
    for (int i = 0; i < count; ++i)
      properties[provider.ConsumeRandomLengthString(12)] = random_property(provider);
    schema["properties"] = properties;
  }
  std::vector<std::string> words;
  bool input_given = false;
  while (provider.remaining_bytes() > 0 && words.size() < 16) {
    std::string word = provider.ConsumeRandomLengthString(32);
    if (provider.ConsumeBool()) word = "--" + word;
    if (word.starts_with("--input")) input_given = true;
    words.push_back(std::move(word));
  }
  // The command line gives UTF-8 words only.
  for (const auto& word : words) {
    if (!utf8::is_valid(word)) return 0;
  }
  const auto sent_schema = as_sent(schema);
  if (!sent_schema) return 0;
  // No file is there and standard input is empty: --input @name and --input - fail as they would
  // for a missing file and an empty pipe.
  const velnor::MemoryInputFiles no_files;
  const auto arguments =
      velnor::build_arguments(sent_schema->root(), "fuzzed_tool", words, no_files);
  if (!arguments) return 0;
  FUZZ_CHECK(reads_back(*arguments));
  if (with_properties && !input_given) {
    for (const auto& [name, value] : arguments->members())
      FUZZ_CHECK(schema["properties"].contains(name));
  }
  return 0;
}
