/*
 * Reads the parts of a tool's JSON schema that describe its parameters. A caller goes from the
 * tool to its schema, then to the property list, then asks about one property at a time. Pointers,
 * references and views handed back refer into the JSON passed in, so that document must outlive
 * them; the type names and the joined text are copies.
 */
#include "output/tool_schema.hpp"

#include "json/json_members.hpp"
#include "json/json_writer.hpp"
#include "system/terminal_text.hpp"

#include <algorithm>
#include <array>

namespace velnor {
namespace {

// One shared null value that lives as long as the program, so a reader can return a reference even
// when the member is absent.
const JsonValue& no_schema() {
  static const JsonValue none;
  return none;
}

// A member of another kind counts as absent, so callers can go through the elements of what they
// get without checking its kind again.
const JsonValue* member_of_kind(const JsonValue& value, std::string_view name, JsonKind kind) {
  const JsonValue* found = value.find(name);
  if (found == nullptr || found->kind() != kind) return nullptr;
  return found;
}

}  // namespace

const JsonValue& input_schema(const JsonValue& tool) {
  const JsonValue* found = tool.find("inputSchema");
  return found == nullptr ? no_schema() : *found;
}

const JsonValue* schema_properties(const JsonValue& schema) {
  return member_of_kind(schema, "properties", JsonKind::object);
}

std::vector<std::string_view> required_names(const JsonValue& schema) {
  std::vector<std::string_view> names;
  if (const JsonValue* required = member_of_kind(schema, "required", JsonKind::array)) {
    for (const JsonValue& item : required->elements()) {
      if (item.is_string()) names.push_back(item.text());
    }
  }
  return names;
}

// Builds the whole list of names on each call, so cost grows with the number of required names.
bool is_required(const JsonValue& schema, std::string_view name) {
  const auto names = required_names(schema);
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<std::vector<std::string>> declared_types(const JsonValue& property) {
  const JsonValue* type = property.find("type");
  if (type == nullptr) return std::nullopt;
  if (type->is_string()) return std::vector<std::string>{std::string(type->text())};
  if (!type->is_array()) return std::nullopt;
  std::vector<std::string> types;
  for (const JsonValue& item : type->elements()) {
    // ["null", "integer"] gives just "integer", and ["null"] gives an empty list, which is not the
    // same as no answer. A plain "null" string was already returned above as it is.
    if (item.is_string() && item.text() != "null") types.emplace_back(item.text());
  }
  return types;
}

std::string value_type(const JsonValue& property) {
  const auto types = declared_types(property);
  // An undeclared type and a list holding only "null" both end here.
  if (!types || types->empty()) return "string";
  return types->front();
}

const JsonValue& item_schema(const JsonValue& property) {
  const JsonValue* items = property.find("items");
  return items == nullptr ? no_schema() : *items;
}

const JsonValue* allowed_values(const JsonValue& property) {
  return member_of_kind(property, "enum", JsonKind::array);
}

std::string allowed_values_text(const JsonValue& values) {
  std::string text;
  bool first = true;
  for (const JsonValue& value : values.elements()) {
    if (!first) text += ", ";
    first = false;
    text += value.is_string() ? one_line(value.text()) : to_compact_json(value);
  }
  return text;
}

bool is_flag_key(std::string_view key) {
  // Whole keys are compared: "json" is refused, "json_path" is not.
  constexpr std::array<std::string_view, 4> taken = {"input", "json", "full", "server"};
  if (key.empty() || std::find(taken.begin(), taken.end(), key) != taken.end()) return false;
  if (key.find_first_of("=- ") != std::string_view::npos) return false;
  return holds_no_controls(key);
}

std::optional<std::string_view> property_description(const JsonValue& property) {
  return string_member(property, "description");
}

}  // namespace velnor
