/*
 * Collects the members of an object, each either a Json value held here or a pointer to a value or
 * nested object that lives elsewhere and must outlive its use. Setting a key again replaces its
 * member, while append extends an array in place.
 */
#include "json/built_object.hpp"

namespace velnor {

BuiltObject::BuiltObject(const Json& object) {
  for (const auto& [key, value] : object.items())
    set(key, value);
}

const JsonValue& BuiltObject::keep(JsonDocument document) {
  // Held by pointer, so that the value given stays where it is however many are kept.
  documents_.push_back(std::make_unique<const JsonDocument>(std::move(document)));
  return documents_.back()->root();
}

void BuiltObject::set(std::string_view key, Json value) {
  members_.insert_or_assign(std::string(key), Member(std::move(value)));
}

void BuiltObject::set(std::string_view key, const JsonValue& value) {
  members_.insert_or_assign(std::string(key), Member(&value));
}

void BuiltObject::set(std::string_view key, const BuiltObject& nested) {
  members_.insert_or_assign(std::string(key), Member(&nested));
}

// A missing key, or a member that none of the branches can extend, ends at the last line: a new
// array of one item takes its place.
void BuiltObject::append(std::string_view key, Json item) {
  const auto found = members_.find(key);
  if (found != members_.end()) {
    Member& member = found->second;
    if (Json* built = std::get_if<Json>(&member); built != nullptr && built->is_array()) {
      built->push_back(std::move(item));
      return;
    }
    if (ExtendedList* list = std::get_if<ExtendedList>(&member)) {
      list->more.push_back(std::move(item));
      return;
    }
    if (const JsonValue* const* read = std::get_if<const JsonValue*>(&member);
        read != nullptr && (*read)->is_array()) {
      // The array read is const and stays untouched; new items go beside it. With [1,2] read,
      // appending 3 gives more = [3], and then 4 gives [3,4].
      member = ExtendedList{*read, Json::array({std::move(item)})};
      return;
    }
  }
  set(key, Json::array({std::move(item)}));
}

}  // namespace velnor
