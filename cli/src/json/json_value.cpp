#include "json/json_value.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace velnor {
namespace {

// Deeper nesting than this is refused while reading, so that neither the reader nor the recursive
// writers can be driven into exhausting the stack by a hostile answer.
constexpr std::size_t max_nesting = 1000;

// A number as JSON text: without a fraction or an exponent and within 64 bits it is an integer
// (unsigned, or signed when negative), and otherwise a double.
Json read_number(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (text.starts_with('-')) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        // "-0" is the unsigned zero: signed integers are kept for negative numbers only, so that
        // the value writes as 0 and reads back as the same kind.
        if (value == 0) return Json(std::uint64_t{0});
        return Json(value);
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) return Json(value);
    }
  }
  // The text has passed the JSON number grammar, so strtod reads exactly it, correctly rounded,
  // with "." as the decimal point since the program never sets a locale. (from_chars would do as
  // well, but it brings a memory-resource runtime into the program for its rare slow path.) A value
  // too small for a double reads as zero; one too large reads as an infinite double, so that one
  // out-of-range number does not make the whole answer unreadable (the writers give it as null,
  // and a field that needs a finite number treats it as unusable).
  const std::string terminated(text);
  return Json(std::strtod(terminated.c_str(), nullptr));
}

// A \u escape of a lone low surrogate is decoded by the parser into bytes that are not UTF-8
// (ED B0..BF): such a text is refused like any other invalid string.
bool holds_lone_surrogate(std::string_view text) {
  for (auto at = text.find('\xED'); at != std::string_view::npos; at = text.find('\xED', at + 1)) {
    if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0xA0) return true;
  }
  return false;
}

// Builds the value from the parser's events. Members go into the object as they come, so a
// repeated key keeps the later value.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
 public:
  ValueBuilder() = default;
  // For a text in which numbers beyond the double range were replaced (see below): the offset of
  // each, with the value it stands for, and the stream that tells where a number ended.
  ValueBuilder(const rapidjson::MemoryStream& stream,
               const std::map<std::size_t, double>& out_of_range)
      : stream_(&stream), out_of_range_(&out_of_range) {}

  bool Null() { return put(Json()) != nullptr; }
  bool Bool(bool value) { return put(Json(value)) != nullptr; }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    if (out_of_range_ != nullptr) {
      const auto found = out_of_range_->find(stream_->Tell() - length);
      if (found != out_of_range_->end()) return put(Json(found->second)) != nullptr;
    }
    return put(read_number(std::string_view(text, length))) != nullptr;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view view(text, length);
    return !holds_lone_surrogate(view) && put(Json(std::string(view))) != nullptr;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    key_.assign(text, length);
    return !holds_lone_surrogate(key_);
  }
  bool StartObject() { return open(Json::object()); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Json::array()); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  Json& root() { return root_; }

 private:
  // Places a finished or newly opened value where it belongs; gives where it now lives.
  Json* put(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Json& member = parent.get_ref<Json::object_t&>()[key_];
    member = std::move(value);
    return &member;
  }
  bool open(Json&& container) {
    if (open_.size() >= max_nesting) return false;
    // Only the innermost open container ever grows, so the places of the outer ones stay put.
    open_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  const rapidjson::MemoryStream* stream_ = nullptr;
  const std::map<std::size_t, double>* out_of_range_ = nullptr;
  Json root_;
  std::vector<Json*> open_;
  std::string key_;
};

// Strict JSON: UTF-8 checked, numbers handed over as text (read above), nothing after the value
// but white space, which the parser takes to be space, tab, line feed and carriage return only.
constexpr unsigned parse_flags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;

bool may_be_read(std::string_view text) {
  // A byte order mark is not white space, though some readers skip it. A zero byte is never part
  // of JSON text, and the parser would take it for the end of the text. The parser checks the
  // UTF-8 of strings itself (overlongs, surrogates and all), and any other byte above 0x7F outside
  // a string is a syntax error, so the text needs no pass of its own for that.
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
}

// The parser refuses a number beyond the double range even when it hands numbers over as text.
// Such a number is replaced, in a copy, by "0" and spaces of the same length, so that every offset
// stays, and remembered by its offset; the copy is then read again, and the number read as the
// double strtod makes of its text: an infinity of its sign (or zero, for "0e400"). Each reading
// finds one more such number, so their count is bounded: an answer with more is refused.
constexpr int max_out_of_range_numbers = 64;

// The length of the JSON number at the start of the text: an optional minus, a zero or digits not
// starting with zero, an optional fraction and an optional exponent. Zero when none starts there.
std::size_t json_number_length(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&text, &at] {
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    return at - first;
  };
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (digits() == 0) {
    return 0;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (digits() == 0) return 0;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return 0;
  }
  return at;
}

std::optional<Json> read_with_out_of_range_numbers(std::string_view text) {
  std::string copy(text);
  std::map<std::size_t, double> out_of_range;
  for (int found = 0; found <= max_out_of_range_numbers; ++found) {
    rapidjson::MemoryStream bytes(copy.data(), copy.size());
    rapidjson::Reader reader;
    ValueBuilder builder(bytes, out_of_range);
    if (reader.Parse<parse_flags>(bytes, builder)) return std::move(builder.root());
    if (reader.GetParseErrorCode() != rapidjson::kParseErrorNumberTooBig) return std::nullopt;
    const std::size_t start = reader.GetErrorOffset();
    // Only a number that keeps to JSON's grammar is replaced: blanking more than the number would
    // let through a text the parser rightly refuses ("1e400.5").
    const std::size_t end = start + json_number_length(std::string_view(copy).substr(start));
    if (end == start) return std::nullopt;
    const std::string number = copy.substr(start, end - start);
    out_of_range[start] = std::strtod(number.c_str(), nullptr);
    copy[start] = '0';
    std::fill(copy.begin() + static_cast<std::ptrdiff_t>(start) + 1,
              copy.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  }
  return std::nullopt;
}

// Whether the text may hold a number beyond the double range: an exponent of three digits or more,
// or a run of 300 digits. Cheap to ask, and rarely so, since the answer is then read from a copy.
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

}  // namespace

std::optional<Json> read_json(std::string_view text) {
  if (!may_be_read(text)) return std::nullopt;
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::Reader reader;
  ValueBuilder builder;
  if (reader.Parse<parse_flags>(bytes, builder)) return std::move(builder.root());
  if (reader.GetParseErrorCode() != rapidjson::kParseErrorNumberTooBig) return std::nullopt;
  return read_with_out_of_range_numbers(text);
}

std::optional<Json> read_json_in_place(std::string& text) {
  if (!may_be_read(text)) return std::nullopt;
  // Reading in place leaves the text changed, so a text that the parser may refuse for a number out
  // of range is read from a copy instead.
  if (may_hold_out_of_range_number(text)) return read_json(text);
  // Strings are decoded inside the text itself, so a large answer is not held twice while read.
  rapidjson::InsituStringStream bytes(text.data());
  rapidjson::Reader reader;
  ValueBuilder builder;
  if (!reader.Parse<parse_flags | rapidjson::kParseInsituFlag>(bytes, builder)) return std::nullopt;
  return std::move(builder.root());
}

}  // namespace velnor
