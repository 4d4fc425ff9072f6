#pragma once

#include "json/json_document.hpp"
#include "system/input_files.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velnor {

// The JSON object that the text after --input stands for: the text itself, or with "@" before a
// file name the file's content, or with "-" alone standard input. The two readers take UTF-8 with
// or without a byte-order mark, at most `max_bytes`; a failure names the file. The object is given
// as read, in its document: it is held in a small multiple of the text's size, and when not even
// that much memory is left, the failure says so.
std::expected<JsonDocument, std::string> input_object(std::string_view text,
                                                      const InputFiles& files,
                                                      std::size_t max_bytes);

}  // namespace velnor
