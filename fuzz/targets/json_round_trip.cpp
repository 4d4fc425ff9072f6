// Any bytes through the strict JSON reader, checked against another reader: nlohmann-json's own
// parser is the oracle. Whatever the one accepts the other must accept, with the same value down to
// the kind of each number and the bits of each double; and the text forms the program writes must
// read back, in the oracle, as that value. Where the two readers are meant to differ, the oracle's
// answer is adjusted first:
// - a byte order mark and a zero byte: the oracle skips the one and stops at the other, where JSON
//   allows neither, and the program refuses both;
// - nesting: the program refuses more than `max_json_nesting` levels, the oracle has no limit;
// - a number beyond the double range: the oracle refuses it ("number overflow"), the program reads
//   it as an infinite double of its sign, however many a text holds (the oracle reads a text once
//   more for each, so one with more than `max_oracle_replacements` of them is only read, not
//   compared);
// - "-0": the oracle reads the signed zero, the program the unsigned one.
#include "check.hpp"
#include "json/json_writer.hpp"
#include "json/owned_json.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using velnor::Json;
using velnor::JsonKind;
using velnor::JsonValue;

// Builds the oracle's value, keeping how deep it nests and where it failed.
class OracleParser {
 public:
  explicit OracleParser(Json& result) : dom_(result, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  bool key(Json::string_t& value) { return dom_.key(value); }
  bool start_object(std::size_t elements) { return deeper() && dom_.start_object(elements); }
  bool end_object() { return --depth_, dom_.end_object(); }
  bool start_array(std::size_t elements) { return deeper() && dom_.start_array(elements); }
  bool end_array() { return --depth_, dom_.end_array(); }
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    error_position = position;
    error_token = token;
    error_id = error.id;
    return false;
  }

  std::size_t error_position = 0;
  std::string error_token;
  int error_id = 0;
  std::size_t deepest = 0;

 private:
  bool deeper() {
    deepest = std::max(deepest, ++depth_);
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t depth_ = 0;
};

constexpr int number_overflow = 406;  // the oracle's error for a number beyond the double range
constexpr int max_oracle_replacements = 256;

// Stands in the oracle's text for a number beyond the double range: a string no shorter than any
// such number ("1e309"), of a byte no text read here holds (checked below).
constexpr char marker_byte = '\x7f';
std::string marker(bool negative, std::size_t length) {
  std::string text = std::string("\"") + marker_byte + (negative ? "-" : "+") + "\"";
  return text + std::string(length - text.size(), ' ');
}
// Only a text that had numbers replaced holds markers: elsewhere a string of the same two bytes is
// the text's own.
bool is_marker(const Json& value, bool has_markers, bool& negative) {
  if (!has_markers || !value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() != 2 || text[0] != marker_byte) return false;
  negative = text[1] == '-';
  return true;
}

// The oracle's reading of the text, as the program is meant to read it; nothing when the program
// must refuse it. `compared` is false when the text holds too many numbers beyond the range for
// the oracle to read it.
std::optional<Json> oracle_read(std::string text, bool& has_markers, bool& compared) {
  has_markers = false;
  compared = true;
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string::npos) return std::nullopt;
  for (int replaced = 0; replaced <= max_oracle_replacements; ++replaced) {
    Json value;
    OracleParser parser(value);
    if (Json::sax_parse(text, &parser, nlohmann::detail::input_format_t::json, true)) {
      if (parser.deepest > velnor::max_json_nesting) return std::nullopt;
      return value;
    }
    if (parser.error_id != number_overflow) return std::nullopt;
    // The position is where the number ends.
    const std::size_t length = parser.error_token.size();
    const std::size_t start = parser.error_position - length;
    FUZZ_CHECK(text.compare(start, length, parser.error_token) == 0);
    text.replace(start, length, marker(parser.error_token.starts_with('-'), length));
    has_markers = true;
  }
  compared = false;
  return std::nullopt;
}

// The oracle's value as the program writes it: an infinite double is written as null.
Json as_written(const Json& value, bool has_markers) {
  bool negative = false;
  if (is_marker(value, has_markers, negative)) return Json();
  if (value.is_array() || value.is_object()) {
    Json copy = value;
    for (auto& element : copy)
      element = as_written(element, has_markers);
    return copy;
  }
  return value;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether the program's value is the oracle's.
bool same(const JsonValue& ours, const Json& oracle, bool has_markers) {
  bool negative = false;
  if (is_marker(oracle, has_markers, negative)) {
    return ours.kind() == JsonKind::double_number && std::isinf(ours.as_double()) &&
           std::signbit(ours.as_double()) == negative;
  }
  switch (ours.kind()) {
    case JsonKind::null:
      return oracle.is_null();
    case JsonKind::boolean:
      return oracle.is_boolean() && oracle.get<bool>() == ours.as_boolean();
    case JsonKind::unsigned_number:
      if (oracle.is_number_unsigned()) return oracle.get<std::uint64_t>() == ours.as_unsigned();
      // "-0", the one integer the oracle reads as signed where the program does not.
      return oracle.is_number_integer() && oracle.get<std::int64_t>() == 0 &&
             ours.as_unsigned() == 0;
    case JsonKind::signed_number:
      return oracle.is_number_integer() && !oracle.is_number_unsigned() &&
             oracle.get<std::int64_t>() == ours.as_signed() && ours.as_signed() < 0;
    case JsonKind::double_number:
      return oracle.is_number_float() && same_bits(oracle.get<double>(), ours.as_double());
    case JsonKind::string:
      return oracle.is_string() && oracle.get_ref<const std::string&>() == ours.text();
    case JsonKind::array: {
      if (!oracle.is_array() || oracle.size() != ours.size()) return false;
      std::size_t i = 0;
      for (const JsonValue& element : ours.elements()) {
        if (!same(element, oracle[i++], has_markers)) return false;
      }
      return true;
    }
    case JsonKind::object: {
      if (!oracle.is_object() || oracle.size() != ours.size()) return false;
      auto theirs = oracle.begin();
      for (const auto& member : ours.members()) {
        if (theirs.key() != member.key || !same(member.value, *theirs, has_markers)) return false;
        ++theirs;
      }
      return true;
    }
  }
  return false;
}

// Whether a value the oracle read back from the program's text is the value written: the same kind
// and bits, except that the program writes the unsigned zero of "-0" as 0.
bool same_read_back(const Json& read, const Json& written) {
  if (written.is_number_integer() && !written.is_number_unsigned() &&
      written.get<std::int64_t>() == 0) {
    return read.is_number_unsigned() && read.get<std::uint64_t>() == 0;
  }
  if (read.type() != written.type()) return false;
  if (read.is_number_float()) return same_bits(read.get<double>(), written.get<double>());
  if (read.is_array() || read.is_object()) {
    if (read.size() != written.size()) return false;
    for (auto left = read.begin(), right = written.begin(); left != read.end(); ++left, ++right) {
      if (read.is_object() && left.key() != right.key()) return false;
      if (!same_read_back(*left, *right)) return false;
    }
    return true;
  }
  return read == written;
}

bool holds_a_fraction(const Json& value) {
  if (value.is_number_float()) return true;
  if (!value.is_array() && !value.is_object()) return false;
  for (const auto& element : value) {
    if (holds_a_fraction(element)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool has_markers = false;
  bool compared = true;
  const auto oracle = oracle_read(std::string(text), has_markers, compared);
  const auto document = velnor::read_json_document(std::string(text));
  if (!compared) return 0;
  FUZZ_CHECK(document.has_value() == oracle.has_value());
  if (!document) {
    FUZZ_CHECK(document.error() == velnor::JsonReadFailure::not_json);
    return 0;
  }
  // A marker is told from a string of the text only where no string of the text holds its byte.
  if (has_markers && text.find(marker_byte) != std::string_view::npos) return 0;
  FUZZ_CHECK(same(document->root(), *oracle, has_markers));

  const std::string pretty = velnor::to_pretty_json(document->root());
  const std::string compact = velnor::to_compact_json(document->root());
  FUZZ_CHECK(compact.find('\n') == std::string::npos);
  const Json written = as_written(*oracle, has_markers);
  if (!holds_a_fraction(written)) {
    // Without doubles, whose shortest forms the two write differently, the oracle's own text forms
    // are the program's.
    FUZZ_CHECK(compact == written.dump());
    FUZZ_CHECK(pretty == written.dump(2));
  }
  for (const std::string* form : {&pretty, &compact}) {
    const Json read_back = Json::parse(*form, nullptr, false);
    FUZZ_CHECK(!read_back.is_discarded());
    FUZZ_CHECK(same_read_back(read_back, written));
  }
  return 0;
}
