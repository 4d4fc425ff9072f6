#pragma once

#include "json/built_object.hpp"
#include "json/json_value.hpp"
#include "json/owned_json.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velnor {

// How a value's text is laid out.
enum class JsonLayout : std::uint8_t {
  // One member or element per line, two spaces per level, members in key order, no line feed
  // after the last bracket: what --json prints and what request bodies are sent in.
  indented,
  // The same on one line with no spaces: for values that stand inside a sentence, and the stored
  // sign-in.
  one_line,
};

// Takes the text in pieces, in order.
using JsonPieces = std::function<void(std::string_view)>;

// How much output is gathered before it is handed on: large enough that a small answer leaves in
// one write, small enough that a large one is never held whole a second time.
inline constexpr std::size_t output_piece_size = 256 * 1024;

// Where the writer's text goes: gathered into one string, only counted, or handed on in pieces of
// about `output_piece_size` bytes as it is made, so that a large value is never held a second time
// as text (a run a piece or more long goes on as it stands, without being copied at all).
class JsonSink {
 public:
  // Gathers the whole text into one string.
  JsonSink() = default;
  // Hands the text to `pieces` as it grows, and keeps the last piece for `take`, so that a small
  // value, and the end of a large one, can leave with what follows it in one write.
  explicit JsonSink(const JsonPieces& pieces) : pieces_(&pieces) {}
  // Only counts the bytes the text would have, so that a text is measured in the time its values
  // take, however much indentation it would hold.
  static JsonSink counting();
  // Gathers into one string of exactly the room given, where the length is known beforehand.
  static JsonSink with_room(std::size_t room);

  // The bytes counted, when counting.
  [[nodiscard]] std::size_t counted() const { return counted_; }
  // What has not been handed on yet.
  std::string take() { return std::move(text_); }

  // The writer's own steps.
  JsonSink& operator+=(char c);
  JsonSink& operator+=(std::string_view run);
  void append(std::size_t count, char c);
  // Makes room for a long string when everything is kept in one string.
  void expect(std::size_t more);

 private:
  void hand_on();

  const JsonPieces* pieces_ = nullptr;
  std::string text_;
  bool counting_ = false;
  std::size_t counted_ = 0;
};

// An array of those values that `include` takes, written from the values where they stand: a
// selection is printed without building a new array of copies.
struct JsonSelection {
  std::span<const JsonValue> values;
  std::function<bool(const JsonValue&)> include;
};

// The one writer. The values read, the values built, a tool's arguments (members of either kind)
// and a selection are walked by the same code, so that their text forms can never differ.
void write_json(const JsonValue& value, JsonLayout layout, JsonSink& sink);
void write_json(const Json& value, JsonLayout layout, JsonSink& sink);
void write_json(const BuiltObject& object, JsonLayout layout, JsonSink& sink);
void write_json(const JsonSelection& selection, JsonLayout layout, JsonSink& sink);

// The text as one string. A built object (a request's body, as large as --input) is measured
// first, so that its text is made in one block of its own size and never copied on the way.
std::string json_text(const JsonValue& value, JsonLayout layout);
std::string json_text(const Json& value, JsonLayout layout);
std::string json_text(const BuiltObject& object, JsonLayout layout);
// How long the object's text is, found in the time its values take to go through.
std::size_t json_text_size(const BuiltObject& object, JsonLayout layout);

template <typename Value>
std::string to_pretty_json(const Value& value) {
  return json_text(value, JsonLayout::indented);
}

template <typename Value>
std::string to_compact_json(const Value& value) {
  return json_text(value, JsonLayout::one_line);
}

}  // namespace velnor
