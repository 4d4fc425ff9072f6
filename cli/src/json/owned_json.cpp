#include "json/owned_json.hpp"

#include "json/json_document.hpp"

#include <new>

namespace velnor {

Json owned_json(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::null:
      return Json();
    case JsonKind::boolean:
      return Json(value.as_boolean());
    case JsonKind::unsigned_number:
      return Json(value.as_unsigned());
    case JsonKind::signed_number:
      return Json(value.as_signed());
    case JsonKind::double_number:
      return Json(value.as_double());
    case JsonKind::string:
      return Json(std::string(value.text()));
    case JsonKind::array: {
      // Recursion is bounded: a value read nests at most `max_json_nesting` deep.
      Json array = Json::array();
      auto& elements = array.get_ref<Json::array_t&>();
      elements.reserve(value.size());
      for (const JsonValue& element : value.elements())
        elements.push_back(owned_json(element));
      return array;
    }
    case JsonKind::object: {
      Json object = Json::object();
      auto& members = object.get_ref<Json::object_t&>();
      // The members come in key order, so each goes in at the end.
      for (const JsonMember& member : value.members())
        members.emplace_hint(members.end(), std::string(member.key), owned_json(member.value));
      return object;
    }
  }
  return Json();
}

std::optional<Json> read_json(std::string_view text) {
  auto document = read_json_document(std::string(text));
  // No memory for the document is no memory, as for the copy made of it below.
  if (!document && document.error() == JsonReadFailure::out_of_memory) throw std::bad_alloc();
  if (!document) return std::nullopt;
  return owned_json(document->root());
}

}  // namespace velnor
