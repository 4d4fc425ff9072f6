#include "output/tool_result.hpp"

#include "output/json_text.hpp"

#include <string_view>

namespace velnor {
namespace {

// The address of a file item: its own uri, or else the uri of its nested resource. A uri member of
// the wrong kind still counts as present, so the nested one is then not consulted.
std::string file_address(const Json& item) {
  if (item.contains("uri")) return std::string(member_text(item, "uri"));
  const auto nested = item.find("resource");
  if (nested != item.end() && nested->is_object() && nested->contains("uri")) {
    return std::string(member_text(*nested, "uri"));
  }
  return {};
}

// Only the boolean true counts; anything else in its place is no error.
bool reports_error(const Json& result) {
  if (!result.is_object()) return false;
  const auto member = result.find("isError");
  return member != result.end() && member->is_boolean() && member->get<bool>();
}

}  // namespace

std::optional<std::string> render_item(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto type_member = item.find("type");
  if (type_member == item.end() || !type_member->is_string()) return std::nullopt;
  const std::string& type = type_member->get_ref<const std::string&>();

  if (type == "text") {
    const auto text = item.find("text");
    if (text == item.end() || !text->is_string()) return std::nullopt;
    return text->get<std::string>();
  }
  if (type == "image") {
    const auto mime = item.find("mimeType");
    const std::string kind =
        mime != item.end() && mime->is_string() ? mime->get<std::string>() : "image";
    return "(A picture, " + kind + ". Add --json to get it.)";
  }
  if (type == "resource_link" || type == "resource") {
    return "(A file: " + file_address(item) + ". Add --json to get it.)";
  }
  return std::nullopt;
}

std::string render_content(const Json& result) {
  std::string text;
  if (!result.is_object()) return text;
  const auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return text;
  bool first = true;
  for (const Json& item : *content) {
    auto rendered = render_item(item);
    if (!rendered) continue;
    if (!first) text += "\n\n";
    text += *rendered;
    first = false;
  }
  return text;
}

int print_tool_result(Console& console, const Json& result, bool json) {
  // One buffer, line feed included, handed over in one write: no second copy of a large answer.
  std::string text = json ? to_pretty_json(result) : render_content(result);
  const bool empty = text.empty();
  text += '\n';
  if (reports_error(result)) {
    // A failed tool still says why; the empty line keeps the stream's shape predictable.
    console.err(text);
    return 1;
  }
  if (!empty) console.out(text);
  return 0;
}

}  // namespace velnor
