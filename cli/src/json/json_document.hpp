#pragma once

#include "json/json_value.hpp"
#include "json/lifetimebound.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace velnor {

// Why a text gave no document.
enum class JsonReadFailure : std::uint8_t {
  not_json,       // not valid UTF-8 JSON, something after the value, or nested too deeply
  out_of_memory,  // there was no memory for its values
};

// An answer read: its text, decoded in place, and the arena its values live in. Moving it moves
// neither, so values taken from it stay valid as long as it lives.
//
// The parser underneath, RapidJSON, has a document of its own; it is not used because it differs
// from this one where the program depends on the difference:
// - its objects keep their members in the order of the text, a repeated key twice, and find a key
//   by walking them; here members are sorted by key once, a repeated key keeps the later value
//   (as the values the program builds do), and a key is found by binary search;
// - its numbers are int, unsigned, 64-bit or double by range, and a number beyond the double range
//   stops the whole read; here a number keeps one of the three kinds the program writes back
//   unchanged (json_number.hpp), and one beyond the range reads as an infinite double;
// - it gathers a container's values on a stack and copies them out into its pool when the
//   container closes, so that a large flat array is held twice; here a long run is handed over
//   where it lies (json_pending_stack.hpp), and the waiting values never outgrow a bound that the
//   text's size sets.
class JsonDocument {
 public:
  JsonDocument();  // holds null
  ~JsonDocument();
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  // The value the document stands for. Asked for by name, never by a conversion, so that it is
  // not taken from a document that lives only until the end of the line.
  [[nodiscard]] const JsonValue& root() const VELNOR_LIFETIMEBOUND { return root_; }

  // The same document standing for one of its own values (a member of the answer, say), so that
  // the part is handed on without copying it. `part` must have come from this document.
  [[nodiscard]] JsonDocument narrowed_to(const JsonValue& part) &&;

  struct Storage;

 private:
  friend std::expected<JsonDocument, JsonReadFailure> read_json_document(std::string text);

  std::unique_ptr<Storage> storage_;
  JsonValue root_;
};

// Reads exactly one JSON value from the text, allowing only space, tab, line feed and carriage
// return around it. Fails when the text is not valid UTF-8 JSON, has anything after the value, or
// nests deeper than a real answer ever would, and when memory runs out while reading it: the
// document takes a small multiple of the text's size whatever its shape, and not finding that much
// is a failure of its own, never an exception. A repeated key keeps the later value. The text is
// taken over and its strings are decoded where they stand, so it is never held twice.
std::expected<JsonDocument, JsonReadFailure> read_json_document(std::string text);

}  // namespace velnor
