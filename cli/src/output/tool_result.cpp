#include "output/tool_result.hpp"

#include "json/json_members.hpp"
#include "json/json_writer.hpp"

#include <string_view>

namespace velnor {
namespace {

// The address of a file item: its own uri, or else the uri of its nested resource. A uri member of
// the wrong kind still counts as present, so the nested one is then not consulted.
std::string file_address(const JsonValue& item) {
  if (item.contains("uri")) return std::string(string_member(item, "uri").value_or(""));
  const JsonValue* nested = item.find("resource");
  if (nested != nullptr && nested->contains("uri")) {
    return std::string(string_member(*nested, "uri").value_or(""));
  }
  return {};
}

// Only the boolean true counts; anything else in its place is no error.
bool reports_error(const JsonValue& result) {
  const JsonValue* member = result.find("isError");
  return member != nullptr && member->as_boolean();
}

// One content item's text as a view: into the result itself for a text item, so that a large text
// is never copied, or into `note` for the one-line notes of pictures and files. Nothing for an item
// that has none to show.
std::optional<std::string_view> item_text(const JsonValue& item, std::string& note) {
  const auto type_member = string_member(item, "type");
  if (!type_member) return std::nullopt;
  const std::string_view type = *type_member;

  if (type == "text") return string_member(item, "text");
  if (type == "image") {
    const std::string kind(string_member(item, "mimeType").value_or("image"));
    note = "(A picture, " + kind + ". Add --json to get it.)";
    return note;
  }
  if (type == "resource_link" || type == "resource") {
    note = "(A file: " + file_address(item) + ". Add --json to get it.)";
    return note;
  }
  return std::nullopt;
}

// Hands the readable text of the content items to `put` piece by piece, one empty line between
// items.
void put_content(const JsonValue& result, const JsonPieces& put) {
  const JsonValue* content = result.find("content");
  if (content == nullptr) return;
  bool first = true;
  std::string note;
  for (const JsonValue& item : content->elements()) {
    const auto text = item_text(item, note);
    if (!text) continue;
    if (!first) put("\n\n");
    put(*text);
    first = false;
  }
}

}  // namespace

std::optional<std::string> render_item(const JsonValue& item) {
  std::string note;
  const auto text = item_text(item, note);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::string render_content(const JsonValue& result) {
  std::string text;
  put_content(result, [&text](std::string_view piece) { text += piece; });
  return text;
}

int print_tool_result(Console& console, const JsonValue& result, bool json) {
  // A failed tool still says why, on standard error.
  const bool failed = reports_error(result);
  const JsonPieces write = [&console, failed](std::string_view piece) {
    if (piece.empty()) return;
    if (failed) {
      console.err(piece);
    } else {
      console.out(piece);
    }
  };
  // A small result leaves in one write, line feed included; a large one is written as it is made,
  // so that it is never held a second time.
  std::string rest;
  if (json) {
    JsonSink sink(write);
    write_json(result, JsonLayout::indented, sink);
    rest = sink.take();
  } else {
    std::size_t shown = 0;
    put_content(result, [&](std::string_view piece) {
      shown += piece.size();
      if (piece.size() >= output_piece_size) {
        // Written as it stands, after what was gathered before it.
        write(rest);
        rest.clear();
        write(piece);
        return;
      }
      rest += piece;
      if (rest.size() >= output_piece_size) {
        write(rest);
        rest.clear();
      }
    });
    // Nothing to show prints nothing, unless it is a failure: the empty line then keeps the
    // stream's shape predictable.
    if (shown == 0 && !failed) return 0;
  }
  rest += '\n';
  write(rest);
  return failed ? 1 : 0;
}

}  // namespace velnor
