/*
 * Streams JSON to the console: the writer's pieces go out through a callback while it runs, and
 * the text left in the sink follows with the closing line feed.
 */
#include "output/print_json.hpp"

#include "json/json_writer.hpp"

namespace velnor {
namespace {

// Holds the console by reference, so the returned function must not outlive it.
JsonPieces console_pieces(Console& console) {
  return [&console](std::string_view piece) {
    if (!piece.empty()) console.out(piece);
  };
}

}  // namespace

void print_json(Console& console, const JsonValue& value) {
  const JsonPieces pieces = console_pieces(console);
  JsonSink sink(pieces);
  write_json(value, JsonLayout::indented, sink);
  // Taken only after the writer is done; without this last write the end of the text would be
  // lost.
  std::string rest = sink.take();
  rest += '\n';
  console.out(rest);
}

void print_json_list(Console& console, std::span<const JsonValue> values,
                     const std::function<bool(const JsonValue&)>& include) {
  const JsonPieces pieces = console_pieces(console);
  JsonSink sink(pieces);
  write_json(JsonSelection{values, include}, JsonLayout::indented, sink);
  std::string rest = sink.take();
  rest += '\n';
  console.out(rest);
}

}  // namespace velnor
