// Any bytes through the strict JSON reader; whatever it accepts must come back unchanged through
// both text forms: read, write, read again gives the same value, down to the kind of each number
// and the sign of a zero, and writing that again gives the same text. The document read and its
// owned copy must write the same text, so that an answer prints as the values built from it do.
#include "check.hpp"
#include "json/json_value.hpp"
#include "output/json_text.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

using velnor::Json;

// Whether `a`, read back from a written form, is the value `b` it was written from. A number beyond
// the double range reads as an infinity, which is written as null and so reads back as null.
bool same(const Json& a, const Json& b) {
  if (b.is_number_float() && !std::isfinite(b.get<double>())) return a.is_null();
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      auto left = a.begin();
      auto right = b.begin();
      for (; left != a.end(); ++left, ++right) {
        if (left.key() != right.key() || !same(*left, *right)) return false;
      }
      return true;
    }
    case Json::value_t::number_float: {
      const double x = a.get<double>();
      const double y = b.get<double>();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = velnor::read_json_document(std::string(text));
  const auto value = velnor::read_json(text);
  FUZZ_CHECK(document.has_value() == value.has_value());
  if (!value) return 0;

  const std::string pretty = velnor::to_pretty_json(document->root());
  const std::string compact = velnor::to_compact_json(document->root());
  FUZZ_CHECK(velnor::to_pretty_json(*value) == pretty);
  FUZZ_CHECK(velnor::to_compact_json(*value) == compact);
  const auto from_pretty = velnor::read_json(pretty);
  const auto from_compact = velnor::read_json(compact);
  FUZZ_CHECK(from_pretty.has_value());
  FUZZ_CHECK(from_compact.has_value());
  FUZZ_CHECK(same(*from_pretty, *value));
  FUZZ_CHECK(same(*from_compact, *value));
  FUZZ_CHECK(velnor::to_pretty_json(*from_pretty) == pretty);
  FUZZ_CHECK(velnor::to_compact_json(*from_compact) == compact);
  // The compact form is one line, whatever the strings hold.
  FUZZ_CHECK(compact.find('\n') == std::string::npos);
  return 0;
}
