#include "output/json_text.hpp"
#include "output/print_json.hpp"
#include "output/tool_list.hpp"

#include <algorithm>

namespace velnor {
namespace {

bool is_required(const Json& input_schema, std::string_view name) {
  if (!input_schema.is_object()) return false;
  const auto required = input_schema.find("required");
  if (required == input_schema.end() || !required->is_array()) return false;
  return std::any_of(required->begin(), required->end(), [name](const Json& element) {
    return element.is_string() && element.get_ref<const std::string&>() == name;
  });
}

std::string allowed_values(const Json& schema) {
  if (!schema.is_object()) return {};
  const auto values = schema.find("enum");
  if (values == schema.end() || !values->is_array()) return {};
  std::string text = " One of ";
  bool first = true;
  for (const Json& value : *values) {
    if (!first) text += ", ";
    first = false;
    text += value.is_string() ? value.get<std::string>() : to_compact_json(value);
  }
  return text + ".";
}

std::string parameter_line(const std::string& name, const Json& schema, bool required) {
  std::string line = "  --" + name + " (" + type_word(schema);
  if (required) line += ", needed";
  line += ')';
  if (schema.is_object()) {
    const auto description = schema.find("description");
    if (description != schema.end() && description->is_string()) {
      line += ' ' + description->get<std::string>();
    }
  }
  return line + allowed_values(schema) + "\n";
}

const Json* parameters_of(const Json& tool) {
  if (!tool.is_object()) return nullptr;
  const auto schema = tool.find("inputSchema");
  if (schema == tool.end() || !schema->is_object()) return nullptr;
  const auto properties = schema->find("properties");
  if (properties == schema->end() || !properties->is_object() || properties->empty()) {
    return nullptr;
  }
  return &*properties;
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
  if (schema.is_object()) {
    if (const auto found = schema.find("type"); found != schema.end()) {
      if (found->is_string()) {
        type = found->get<std::string>();
      } else if (found->is_array()) {
        type.clear();
        for (const Json& element : *found) {
          if (!element.is_string() || element.get_ref<const std::string&>() == "null") continue;
          if (!type.empty()) type += " or ";
          type += element.get<std::string>();
        }
      }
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
  if (const Json* parameters = parameters_of(tool)) {
    const Json& input_schema = tool["inputSchema"];
    text += "Takes:\n";
    for (const auto& [name, schema] : parameters->items()) {
      text += parameter_line(name, schema, is_required(input_schema, name));
    }
  } else {
    text += "Takes nothing.\n";
  }
  if (changes_something(tool)) text += "\nThis changes something in Velnor.\n";
  console.out(text);
}

}  // namespace velnor
