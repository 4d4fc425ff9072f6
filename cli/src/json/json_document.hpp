#pragma once

#include "json/lifetimebound.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace velnor {

enum class JsonKind : std::uint8_t {
  null,
  boolean,
  unsigned_number,  // a whole number from 0 up
  signed_number,    // a negative whole number
  double_number,    // a number with a fraction or an exponent, or beyond 64 bits
  string,
  array,
  object,
};

struct JsonMember;
class JsonTreeBuilder;
class JsonValue;
// Defined in json_number.hpp, by the reader's number grammar.
inline JsonValue json_number_value(std::string_view text);
inline JsonValue json_double_value(double value);

// One value of an answer as read: 16 bytes, whatever its kind. Strings point into the answer's own
// decoded text, and the elements of an array or the members of an object lie side by side in the
// document's arena, so reading an answer allocates in large blocks only and never copies its text.
// A value is read-only and lives as long as the document it came from.
class JsonValue {
 public:
  JsonValue() = default;  // null

  [[nodiscard]] JsonKind kind() const { return kind_; }
  [[nodiscard]] bool is_null() const { return kind_ == JsonKind::null; }
  [[nodiscard]] bool is_boolean() const { return kind_ == JsonKind::boolean; }
  [[nodiscard]] bool is_string() const { return kind_ == JsonKind::string; }
  [[nodiscard]] bool is_array() const { return kind_ == JsonKind::array; }
  [[nodiscard]] bool is_object() const { return kind_ == JsonKind::object; }
  [[nodiscard]] bool is_number() const {
    return kind_ == JsonKind::unsigned_number || kind_ == JsonKind::signed_number ||
           kind_ == JsonKind::double_number;
  }

  // Each gives the value of its own kind only, and false, zero or empty for any other kind.
  [[nodiscard]] bool as_boolean() const { return kind_ == JsonKind::boolean && data_.boolean; }
  [[nodiscard]] std::uint64_t as_unsigned() const {
    return kind_ == JsonKind::unsigned_number ? data_.unsigned_number : 0;
  }
  [[nodiscard]] std::int64_t as_signed() const {
    return kind_ == JsonKind::signed_number ? data_.signed_number : 0;
  }
  [[nodiscard]] double as_double() const {
    return kind_ == JsonKind::double_number ? data_.double_number : 0.0;
  }
  [[nodiscard]] std::string_view text() const {
    return kind_ == JsonKind::string ? std::string_view(data_.text, length_) : std::string_view();
  }

  // An array's elements in order; empty for any other kind.
  [[nodiscard]] std::span<const JsonValue> elements() const {
    if (kind_ != JsonKind::array) return {};
    return {data_.elements, length_};
  }
  // An object's members in ascending byte order of their keys, each key once; empty for any other
  // kind.
  [[nodiscard]] std::span<const JsonMember> members() const;

  // How many elements or members; zero for a scalar.
  [[nodiscard]] std::size_t size() const {
    return kind_ == JsonKind::array || kind_ == JsonKind::object ? length_ : 0;
  }
  [[nodiscard]] bool empty() const { return size() == 0; }

  // Whether this is an object whose text named some key more than once. Only the later value of
  // such a key is kept; a reader for which a repeated key means a damaged text asks this.
  [[nodiscard]] bool repeats_a_key() const { return kind_ == JsonKind::object && repeats_a_key_; }

  // The member of that key, when this is an object that has one.
  [[nodiscard]] const JsonValue* find(std::string_view key) const VELNOR_LIFETIMEBOUND;
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

 private:
  // Values are made only by the reader: its builder, and the number grammar for numbers.
  friend class JsonTreeBuilder;
  friend JsonValue json_number_value(std::string_view text);
  friend JsonValue json_double_value(double value);

  JsonKind kind_ = JsonKind::null;
  bool repeats_a_key_ = false;  // in bytes the kind leaves unused, so a value stays 16 bytes
  std::uint32_t length_ = 0;    // bytes of a string, elements of an array, members of an object
  union Data {
    bool boolean;
    std::uint64_t unsigned_number;
    std::int64_t signed_number;
    double double_number;
    const char* text;
    const JsonValue* elements;
    const JsonMember* members;
  } data_{.unsigned_number = 0};
};

static_assert(sizeof(JsonValue) == 16);

struct JsonMember {
  std::string_view key;
  JsonValue value;
};

inline std::span<const JsonMember> JsonValue::members() const {
  if (kind_ != JsonKind::object) return {};
  return {data_.members, length_};
}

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

// How deeply arrays and objects may nest in a value that is read; deeper text is refused.
inline constexpr std::size_t max_json_nesting = 1000;

}  // namespace velnor
