#include "output/tool_help.hpp"

#include "output/json_text.hpp"
#include "output/print_json.hpp"
#include "output/tool_schema.hpp"

namespace velnor {
namespace {

std::string parameter_line(const std::string& name, const Json& schema, bool required) {
  std::string line = "  --" + name + " (" + type_word(schema);
  if (required) line += ", needed";
  line += ')';
  if (const std::string* description = property_description(schema)) line += ' ' + *description;
  if (const Json* values = allowed_values(schema)) {
    line += " One of " + allowed_values_text(*values) + ".";
  }
  return line + "\n";
}

bool changes_something(const Json& tool) {
  if (!tool.is_object()) return false;
  const auto annotations = tool.find("annotations");
  if (annotations == tool.end() || !annotations->is_object()) return false;
  const auto read_only = annotations->find("readOnlyHint");
  return read_only != annotations->end() && read_only->is_boolean() && !read_only->get<bool>();
}

}  // namespace

std::string type_word(const Json& schema) {
  std::string type = "text";
  if (const auto types = declared_types(schema)) {
    type.clear();
    for (const std::string& name : *types) {
      if (!type.empty()) type += " or ";
      type += name;
    }
  }
  if (type == "string") return "text";
  if (type == "integer") return "whole number";
  if (type == "boolean") return "true or false";
  if (type == "array") return "list";
  if (type == "object") return "JSON";
  return type;
}

void print_tool_help(Console& console, const Json& tool, bool json) {
  if (json) {
    print_json(console, tool);
    return;
  }
  std::string text = std::string(member_text(tool, "name")) + ": " +
                     std::string(member_text(tool, "title")) + "\n\n";
  text += std::string(member_text(tool, "description")) + "\n\n";
  const Json& schema = input_schema(tool);
  const Json* parameters = schema_properties(schema);
  if (parameters != nullptr && !parameters->empty()) {
    text += "Takes:\n";
    for (const auto& [name, property] : parameters->items()) {
      text += parameter_line(name, property, is_required(schema, name));
    }
  } else {
    text += "Takes nothing.\n";
  }
  if (changes_something(tool)) text += "\nThis changes something in Velnor.\n";
  console.out(text);
}

}  // namespace velnor
