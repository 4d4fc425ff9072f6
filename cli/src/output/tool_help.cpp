#include "output/tool_help.hpp"

#include "json/json_members.hpp"
#include "json/json_writer.hpp"
#include "output/print_json.hpp"
#include "output/tool_schema.hpp"
#include "system/terminal_text.hpp"

namespace velnor {
namespace {

// One line per parameter, whatever its name, description and allowed values hold, so that a
// catalogue cannot add lines that look like flags of their own. A parameter that no flag word can
// name is shown by its name in JSON, the way it is written in --input, which is how it is reached.
std::string parameter_line(std::string_view name, const JsonValue& schema, bool required) {
  const bool flag = is_flag_key(name);
  std::string line =
      flag ? "  --" + std::string(name) : "  " + one_line(to_compact_json(Json(std::string(name))));
  line += " (" + one_line(type_word(schema));
  if (required) line += ", needed";
  if (!flag) line += ", only through --input";
  line += ')';
  if (const auto description = property_description(schema)) {
    line += ' ';
    line += one_line(*description);
  }
  if (const JsonValue* values = allowed_values(schema)) {
    line += " One of " + allowed_values_text(*values) + ".";
  }
  return line + "\n";
}

bool changes_something(const JsonValue& tool) {
  const JsonValue* annotations = tool.find("annotations");
  if (annotations == nullptr) return false;
  const JsonValue* read_only = annotations->find("readOnlyHint");
  return read_only != nullptr && read_only->is_boolean() && !read_only->as_boolean();
}

}  // namespace

std::string type_word(const JsonValue& schema) {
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

void print_tool_help(Console& console, const JsonValue& tool, bool json) {
  if (json) {
    print_json(console, tool);
    return;
  }
  // The first line names the tool in one line, whatever line breaks its name or title hold.
  std::string text = one_line(string_member(tool, "name").value_or("")) + ": " +
                     one_line(string_member(tool, "title").value_or("")) + "\n\n";
  text += std::string(string_member(tool, "description").value_or("")) + "\n\n";
  const JsonValue& schema = input_schema(tool);
  const JsonValue* parameters = schema_properties(schema);
  if (parameters != nullptr && !parameters->empty()) {
    text += "Takes:\n";
    for (const JsonMember& parameter : parameters->members()) {
      text += parameter_line(parameter.key, parameter.value, is_required(schema, parameter.key));
    }
  } else {
    text += "Takes nothing.\n";
  }
  if (changes_something(tool)) text += "\nThis changes something in Velnor.\n";
  console.out(text);
}

}  // namespace velnor
