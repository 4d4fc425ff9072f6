#include "output/print_json.hpp"

#include "json/json_writer.hpp"

namespace velnor {
namespace {

JsonSink console_sink(Console& console) {
  return [&console](std::string_view piece) {
    if (!piece.empty()) console.out(piece);
  };
}

}  // namespace

void print_json(Console& console, const JsonValue& value) {
  std::string rest = write_pretty_json(value, console_sink(console));
  rest += '\n';
  console.out(rest);
}

void print_json_list(Console& console, std::span<const JsonValue> values,
                     const std::function<bool(const JsonValue&)>& include) {
  std::string rest = write_pretty_json_list(values, include, console_sink(console));
  rest += '\n';
  console.out(rest);
}

}  // namespace velnor
