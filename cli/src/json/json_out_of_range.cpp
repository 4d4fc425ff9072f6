#include "json/json_out_of_range.hpp"

#include "json/json_document.hpp"
#include "json/json_number.hpp"
#include "json/json_parser.hpp"

#include <rapidjson/memorystream.h>

#include <algorithm>
#include <cstdlib>

namespace velnor {

bool may_hold_out_of_range_number(std::string_view text) {
  std::size_t digits = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      if (++digits >= 300) return true;
      continue;
    }
    digits = 0;
    if (c == 'e' || c == 'E') {
      std::size_t next = at + 1;
      if (next < text.size() && text[next] == '+') ++next;
      std::size_t exponent_digits = 0;
      while (next + exponent_digits < text.size() && text[next + exponent_digits] >= '0' &&
             text[next + exponent_digits] <= '9') {
        ++exponent_digits;
      }
      if (exponent_digits >= 3) return true;
    }
  }
  return false;
}

namespace {

// Follows only the nesting, so that a pass that builds nothing is as bounded as the real one.
class NestingCheck : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NestingCheck> {
 public:
  bool StartObject() { return ++depth_ <= max_json_nesting; }
  bool StartArray() { return ++depth_ <= max_json_nesting; }
  bool EndObject(rapidjson::SizeType) { return --depth_, true; }
  bool EndArray(rapidjson::SizeType) { return --depth_, true; }

 private:
  std::size_t depth_ = 0;
};

}  // namespace

// Passes that build nothing find the numbers one at a time, each stopping at the next, so their
// count is bounded.
bool replace_out_of_range_numbers(std::string& text, OutOfRangeNumbers& found) {
  for (int count = 0; count <= max_out_of_range_numbers; ++count) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    JsonParser reader;
    NestingCheck check;
    if (reader.Parse<json_parse_flags>(bytes, check)) return true;
    if (reader.GetParseErrorCode() != rapidjson::kParseErrorNumberTooBig) return false;
    const std::size_t start = reader.GetErrorOffset();
    // Only a number that keeps to JSON's grammar is replaced: blanking more than the number would
    // let through a text the parser rightly refuses ("1e400.5").
    const std::size_t end = start + json_number_length(std::string_view(text).substr(start));
    if (end == start) return false;
    const std::string number = text.substr(start, end - start);
    found[start] = std::strtod(number.c_str(), nullptr);
    text[start] = '0';
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(start) + 1,
              text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  }
  return false;
}

}  // namespace velnor
