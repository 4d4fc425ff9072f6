#include "json/json_document.hpp"

#include "json/json_arena.hpp"
#include "json/json_out_of_range.hpp"
#include "json/json_tree_builder.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <new>

namespace velnor {

struct JsonDocument::Storage {
  std::string text;
  Arena<JsonValue> elements;
  Arena<JsonMember> members;
};

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

JsonDocument JsonDocument::narrowed_to(const JsonValue& part) && {
  JsonDocument narrowed(std::move(*this));
  narrowed.root_ = part;
  return narrowed;
}

namespace {

bool may_be_read(std::string_view text) {
  // A byte order mark is not white space, though some readers skip it. A zero byte is never part
  // of JSON text, and the parser would take it for the end of the text. The whole text must be
  // UTF-8 (overlongs, surrogates and all refused): outside strings any byte above 0x7F is a syntax
  // error anyway, so this is the check of the strings' bytes, made in one pass that skips ASCII
  // eight bytes at a time, where the parser's own check went byte by byte through a large answer.
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos &&
         utf8::is_valid(text);
}

}  // namespace

std::expected<JsonDocument, JsonReadFailure> read_json_document(std::string text) {
  if (!may_be_read(text)) return std::unexpected(JsonReadFailure::not_json);
  // Every allocation below throws when memory runs out; nothing else here throws. A text that
  // cannot be held is told apart from one that is not JSON, and the exception goes no further.
  try {
    JsonDocument document;
    document.storage_ = std::make_unique<JsonDocument::Storage>();
    JsonDocument::Storage& storage = *document.storage_;
    storage.text = std::move(text);
    OutOfRangeNumbers out_of_range;
    if (may_hold_out_of_range_number(storage.text)) {
      replace_out_of_range_numbers(storage.text, out_of_range);
    }
    const auto root =
        build_json_tree(storage.text, storage.elements, storage.members, out_of_range);
    if (!root) return std::unexpected(JsonReadFailure::not_json);
    document.root_ = *root;
    return document;
  } catch (const std::bad_alloc&) {
    return std::unexpected(JsonReadFailure::out_of_memory);
  }
}

}  // namespace velnor
