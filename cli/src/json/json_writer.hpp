#pragma once

#include "json/built_object.hpp"
#include "json/owned_json.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velnor {

// The indented form that --json prints and that request bodies are sent in: one member or element
// per line, two spaces per level, members in key order, no line feed after the last bracket.
std::string to_pretty_json(const Json& value);
std::string to_pretty_json(const JsonValue& value);
std::string to_pretty_json(const BuiltObject& object);
// How long the indented form of the object is, found in the time its values take to go through
// (the indentation is counted, not made).
std::size_t pretty_json_size(const BuiltObject& object);

// Takes the text in pieces, in order.
using JsonSink = std::function<void(std::string_view)>;

// How much output is gathered before it is written: large enough that a small answer leaves in one
// write, small enough that a large one is never held whole a second time.
inline constexpr std::size_t output_piece_size = 256 * 1024;

// The indented form again, handed to the sink in pieces as it is made whenever it grows large, so
// that a large value is never held a second time as text. Gives the last piece instead of handing
// it over, so that a small value, and the end of a large one, can leave with what follows it in
// one write.
std::string write_pretty_json(const JsonValue& value, const JsonSink& sink);

// The indented form of an array of those values that `include` takes, made from the values where
// they stand: a selection is printed without building a new array of copies.
std::string write_pretty_json_list(std::span<const JsonValue> values,
                                   const std::function<bool(const JsonValue&)>& include,
                                   const JsonSink& sink);

// The same value on one line, with no spaces: for values that stand inside a sentence.
std::string to_compact_json(const Json& value);
std::string to_compact_json(const JsonValue& value);
std::string to_compact_json(const BuiltObject& object);

// The text of an object member that is a string; the empty text in every other case.
std::string_view member_text(const JsonValue& value, std::string_view key);

}  // namespace velnor
