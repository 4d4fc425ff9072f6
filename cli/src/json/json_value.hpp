#pragma once

#include "json/lifetimebound.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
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
// Made by the reader's number grammar (json_number.hpp), the one other maker of values.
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
  [[nodiscard]] std::string_view text() const VELNOR_LIFETIMEBOUND {
    return kind_ == JsonKind::string ? std::string_view(data_.text, length_) : std::string_view();
  }

  // An array's elements in order; empty for any other kind.
  [[nodiscard]] std::span<const JsonValue> elements() const VELNOR_LIFETIMEBOUND {
    if (kind_ != JsonKind::array) return {};
    return {data_.elements, length_};
  }
  // An object's members in ascending byte order of their keys, each key once; empty for any other
  // kind.
  [[nodiscard]] std::span<const JsonMember> members() const VELNOR_LIFETIMEBOUND;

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

// How deeply arrays and objects may nest in a value that is read; deeper text is refused.
inline constexpr std::size_t max_json_nesting = 1000;

struct JsonMember {
  std::string_view key;
  JsonValue value;
};

inline std::span<const JsonMember> JsonValue::members() const VELNOR_LIFETIMEBOUND {
  if (kind_ != JsonKind::object) return {};
  return {data_.members, length_};
}

}  // namespace velnor
