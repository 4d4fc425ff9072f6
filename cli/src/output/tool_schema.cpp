#include "output/tool_schema.hpp"

#include "json/json_members.hpp"
#include "output/json_text.hpp"

#include <algorithm>

namespace velnor {
namespace {

const Json& no_schema() {
  static const Json none;
  return none;
}

const Json* member_of_kind(const Json& value, std::string_view name, Json::value_t kind) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  if (found == value.end() || found->type() != kind) return nullptr;
  return &*found;
}

}  // namespace

const Json& input_schema(const Json& tool) {
  if (!tool.is_object()) return no_schema();
  const auto found = tool.find("inputSchema");
  return found == tool.end() ? no_schema() : *found;
}

const Json* schema_properties(const Json& schema) {
  return member_of_kind(schema, "properties", Json::value_t::object);
}

std::vector<std::string_view> required_names(const Json& schema) {
  std::vector<std::string_view> names;
  if (const Json* required = member_of_kind(schema, "required", Json::value_t::array)) {
    for (const Json& item : *required) {
      if (item.is_string()) names.push_back(item.get_ref<const std::string&>());
    }
  }
  return names;
}

bool is_required(const Json& schema, std::string_view name) {
  const auto names = required_names(schema);
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<std::vector<std::string>> declared_types(const Json& property) {
  if (!property.is_object()) return std::nullopt;
  const auto type = property.find("type");
  if (type == property.end()) return std::nullopt;
  if (type->is_string()) return std::vector<std::string>{type->get<std::string>()};
  if (!type->is_array()) return std::nullopt;
  std::vector<std::string> types;
  for (const Json& item : *type) {
    if (item.is_string() && item.get_ref<const std::string&>() != "null") {
      types.push_back(item.get<std::string>());
    }
  }
  return types;
}

std::string value_type(const Json& property) {
  const auto types = declared_types(property);
  if (!types || types->empty()) return "string";
  return types->front();
}

const Json& item_schema(const Json& property) {
  if (!property.is_object()) return no_schema();
  const auto items = property.find("items");
  return items == property.end() ? no_schema() : *items;
}

const Json* allowed_values(const Json& property) {
  return member_of_kind(property, "enum", Json::value_t::array);
}

std::string allowed_values_text(const Json& values) {
  std::string text;
  bool first = true;
  for (const Json& value : values) {
    if (!first) text += ", ";
    first = false;
    text += value.is_string() ? value.get<std::string>() : to_compact_json(value);
  }
  return text;
}

const std::string* property_description(const Json& property) {
  return string_member(property, "description");
}

}  // namespace velnor
