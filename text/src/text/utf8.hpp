#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 as the program accepts it: shortest forms only, no encoded surrogates, nothing above
// U+10FFFF, no sequence cut off at the end. Every reader of outside text checks it here.
namespace utf8 {

// Decodes the code point that starts at `at` and moves `at` past it; nothing (and `at` unmoved)
// when the bytes there are not well-formed. `at` must be before the end of the text.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

// How many bytes at the end of the text (none to three) begin a character that the bytes after
// them would complete: a writer that passes text on in pieces holds them back for the next piece.
std::size_t unfinished_tail(std::string_view text);

// True when the whole text is well-formed.
bool is_valid(std::string_view text);

// Appends the encoding of a code point (a Unicode scalar value: not a surrogate, at most U+10FFFF).
void append(std::string& out, char32_t code_point);

}  // namespace utf8
