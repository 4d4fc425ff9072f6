#pragma once

#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace velnor {

// RapidJSON's event reader, as the reader uses it: strict JSON, numbers handed over as
// the text they are written in (read by json_number.hpp), nothing after the value but white space,
// which the parser takes to be space, tab, line feed and carriage return only. The UTF-8 is checked
// before parsing (`read_json_document`), in one pass, so the parser does not check it again.
//
// The reader relies on two things the parser does with these flags, each held by a test of the
// parser itself (json_parser_test.cpp):
// - it stops (kParseErrorNumberTooBig) only at a number with 300 digits before its point or a
//   positive exponent of three digits, each of which is taken out of the text before parsing
//   (json_out_of_range.cpp); any other number, even one beyond the double range, it hands over;
// - read in place, a number is handed to RawNumber as a pointer into the text itself, so that its
//   offset in the text is known (the builder finds a replaced number by that offset).
inline constexpr unsigned json_parse_flags = rapidjson::kParseNumbersAsStringsFlag;

// The parser's own working memory (where it gathers a string or a number when not reading in
// place). Its default allocator hands back a null pointer when memory runs out, which the parser
// would then write through; this one throws instead, like everything else the reader allocates.
class ParserAllocator {
 public:
  // Read by the parser's stack through the allocator's type, which clang does not count as a use.
  [[maybe_unused]] static constexpr bool kNeedFree = true;
  void* Malloc(std::size_t size) {
    if (size == 0) return nullptr;
    void* bytes = std::malloc(size);
    if (bytes == nullptr) throw std::bad_alloc();
    return bytes;
  }
  void* Realloc(void* original, std::size_t, std::size_t size) {
    if (size == 0) {
      std::free(original);
      return nullptr;
    }
    void* bytes = std::realloc(original, size);
    if (bytes == nullptr) throw std::bad_alloc();
    return bytes;
  }
  static void Free(void* bytes) { std::free(bytes); }
};

using JsonParser = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ParserAllocator>;

}  // namespace velnor
