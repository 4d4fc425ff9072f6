#pragma once

#include "json/json_document.hpp"
#include "json/lifetimebound.hpp"
#include "json/owned_json.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velnor {

// An object the program builds whose members are values of either kind: made by the program
// (`Json`), or read from a text and left where they were read (`JsonValue`). A tool's arguments
// are one: the members of a large --input stay in the document they were read into, 16 bytes a
// value, instead of becoming a tree of separately allocated values many times the text's size.
// The one writer writes it as it writes the other two (json/json_writer.hpp).
class BuiltObject {
 public:
  // A list that was read, with the items appended after it: the list is not copied to append.
  struct ExtendedList {
    const JsonValue* read;
    Json more;  // an array
  };
  using Member = std::variant<Json, const JsonValue*, ExtendedList, const BuiltObject*>;

  BuiltObject() = default;
  // The members of a built object, copied.
  explicit BuiltObject(const Json& object);

  // Keeps a document for as long as this object lives and gives its value, whose parts may then
  // be set here.
  const JsonValue& keep(JsonDocument document) VELNOR_LIFETIMEBOUND;

  // Each replaces what the key held.
  void set(std::string_view key, Json value);
  // `value` must live as long as this object: a part of a kept document.
  void set(std::string_view key, const JsonValue& value);
  // `nested` must live as long as this object.
  void set(std::string_view key, const BuiltObject& nested);

  // Adds an item at the end of the list the key holds, or makes the key hold a list of the one
  // item when it holds no list.
  void append(std::string_view key, Json item);

  [[nodiscard]] bool contains(std::string_view key) const { return members_.contains(key); }
  [[nodiscard]] bool empty() const { return members_.empty(); }
  // In ascending byte order of the keys, as every object is written.
  [[nodiscard]] const std::map<std::string, Member, std::less<>>& members() const
      VELNOR_LIFETIMEBOUND {
    return members_;
  }

 private:
  std::map<std::string, Member, std::less<>> members_;
  std::vector<std::unique_ptr<const JsonDocument>> documents_;
};

}  // namespace velnor
