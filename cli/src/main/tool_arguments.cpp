#include "main/tool_arguments.hpp"

#include "json/json_writer.hpp"
#include "main/flag_word.hpp"
#include "main/input_object.hpp"
#include "output/tool_schema.hpp"
#include "text/ascii.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace velnor {
namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// An optional sign and ASCII digits only, within the signed 64-bit range. Non-negative values are
// held unsigned, the way whole numbers read from the service are.
std::optional<Json> parse_whole_number(std::string_view text) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  if (negative) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value >= 0) return Json(static_cast<std::uint64_t>(value));
    return Json(value);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return Json(value);
}

// Optional sign, digits with an optional fraction (either side of the point may be empty, not
// both), optional exponent. No spaces, no words such as inf or nan.
bool is_decimal_number(std::string_view text) {
  std::size_t i = 0;
  const auto skip_sign = [&] {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  };
  const auto count_digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_ascii_digit(text[i]))
      ++i;
    return i - start;
  };
  skip_sign();
  std::size_t mantissa_digits = count_digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa_digits += count_digits();
  }
  if (mantissa_digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    skip_sign();
    if (count_digits() == 0) return false;
  }
  return i == text.size();
}

std::optional<double> parse_finite_number(std::string_view text) {
  if (!is_decimal_number(text)) return std::nullopt;
  // The program never changes its locale, so the decimal point is always ".".
  const std::string terminated(text);
  const double value = std::strtod(terminated.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<bool> parse_boolean(std::string_view text) {
  const std::string lower = ascii::lower(text);
  if (lower == "true" || lower == "yes" || lower == "1") return true;
  if (lower == "false" || lower == "no" || lower == "0") return false;
  return std::nullopt;
}

bool is_negative_whole_number(const Json& value) {
  return value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
}

// Whole numbers compare by value whether they were read signed or unsigned.
bool same_whole_number(const Json& a, const Json& b) {
  const bool negative = is_negative_whole_number(a);
  if (negative != is_negative_whole_number(b)) return false;
  if (negative) return a.get<std::int64_t>() == b.get<std::int64_t>();
  return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

// Equality as JSON values, where a whole number never equals a floating-point number (at any
// depth) and a string never equals a number.
bool same_json(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer()) return same_whole_number(a, b);
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto other = b.find(key);
      if (other == b.end() || !same_json(value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// A floating-point value against any number by numeric value, exactly: 2.0 equals 2, and a large
// whole number is not rounded to meet a double near it.
bool same_numeric_value(double value, const Json& item) {
  if (item.is_number_float()) return value == item.get<double>();
  if (std::trunc(value) != value) return false;
  constexpr double two_to_63 = 9223372036854775808.0;
  if (item.is_number_unsigned()) {
    return value >= 0 && value < 2 * two_to_63 &&
           static_cast<std::uint64_t>(value) == item.get<std::uint64_t>();
  }
  return value >= -two_to_63 && value < two_to_63 &&
         static_cast<std::int64_t>(value) == item.get<std::int64_t>();
}

// A converted "number" parameter is a double even when typed as 5, so against the enum's numbers
// it compares by numeric value (as JSON Schema does); otherwise the kinds must match.
bool enum_item_matches(const Json& value, const JsonValue& item) {
  // An enum's items are few and small: each is compared as a value of the same kind as the one
  // converted.
  const Json owned = owned_json(item);
  if (value.is_number_float() && owned.is_number()) {
    return same_numeric_value(value.get<double>(), owned);
  }
  return same_json(value, owned);
}

std::expected<Json, std::string> convert_by_type(std::string_view key, std::string_view text,
                                                 const std::string& type) {
  const std::string flag = "--" + std::string(key);
  const std::string quoted = "\"" + std::string(text) + "\".";
  if (type == "integer") {
    if (auto value = parse_whole_number(text)) return *value;
    return std::unexpected(flag + " takes a whole number, not " + quoted);
  }
  if (type == "boolean") {
    if (auto value = parse_boolean(text)) return Json(*value);
    return std::unexpected(flag + " takes true or false, not " + quoted);
  }
  if (type == "number") {
    if (auto value = parse_finite_number(text)) return Json(*value);
    return std::unexpected(flag + " takes a number, not " + quoted);
  }
  if (type == "object") {
    auto value = read_json(text);
    if (value && value->is_object()) return std::move(*value);
    return std::unexpected(flag + " takes JSON, such as '{\"key\": \"value\"}'.");
  }
  return Json(std::string(text));
}

bool starts_like_a_list(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  return first != std::string_view::npos && text[first] == '[';
}

std::string first_flag_name(const JsonValue* properties) {
  if (properties != nullptr) {
    for (const JsonMember& property : properties->members()) {
      if (is_flag_key(property.key)) return std::string(property.key);
    }
  }
  return "name";
}

}  // namespace

std::string flag_list(const JsonValue& schema) {
  const JsonValue* properties = schema_properties(schema);
  if (properties == nullptr || properties->empty()) return "nothing";
  std::string text;
  bool through_input = false;
  for (const JsonMember& property : properties->members()) {
    // A parameter that no flag word can name is never suggested as one: it is given in --input.
    if (!is_flag_key(property.key)) {
      through_input = true;
      continue;
    }
    if (!text.empty()) text += ", ";
    text += "--";
    text += property.key;
  }
  if (through_input) text += text.empty() ? "--input" : ", --input";
  return text;
}

std::expected<Json, std::string> convert_value(std::string_view key, std::string_view text,
                                               const JsonValue& property) {
  auto value = convert_by_type(key, text, value_type(property));
  if (!value) return value;
  const JsonValue* allowed = allowed_values(property);
  if (allowed == nullptr) return value;
  for (const JsonValue& item : allowed->elements()) {
    if (enum_item_matches(*value, item)) return value;
  }
  return std::unexpected("--" + std::string(key) + " is one of " + allowed_values_text(*allowed) +
                         ".");
}

std::expected<BuiltObject, std::string> build_arguments(const JsonValue& schema,
                                                        std::string_view tool,
                                                        std::span<const std::string> words,
                                                        const InputFiles& files) {
  const JsonValue* properties = schema_properties(schema);
  const JsonValue no_schema;
  BuiltObject arguments;

  for (std::size_t j = 0; j < words.size(); ++j) {
    const std::string_view word = words[j];
    if (!is_flag_word(word)) {
      return std::unexpected("Put each value after its name, such as --" +
                             first_flag_name(properties) + " \"" + std::string(word) + "\". " +
                             std::string(tool) + " takes " + flag_list(schema) + ".");
    }
    const std::string_view body = word.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    std::optional<std::string_view> inline_value;
    if (equals != std::string_view::npos) inline_value = body.substr(equals + 1);
    const std::string key = flag_key(name);
    const bool has_next = j + 1 < words.size();

    // --input always means several parameters at once, from its JSON text, a file (@name) or
    // standard input (-); its members go in as given.
    if (key == "input") {
      std::string_view text;
      if (inline_value) {
        text = *inline_value;
      } else if (has_next) {
        text = words[++j];
      } else {
        return std::unexpected("--input takes a JSON object.");
      }
      auto object = input_object(text, files, max_input_text);
      if (!object) return std::unexpected(std::move(object.error()));
      const JsonValue& kept = arguments.keep(std::move(*object));
      for (const JsonMember& member : kept.members())
        arguments.set(member.key, member.value);
      continue;
    }

    const JsonValue* property = &no_schema;
    if (properties != nullptr) {
      property = properties->find(key);
      if (property == nullptr) {
        return std::unexpected(std::string(tool) + " has no --" + std::string(name) +
                               ". It takes " + flag_list(schema) + ".");
      }
    }
    const std::string type = value_type(*property);

    std::string text;
    if (inline_value) {
      text = *inline_value;
    } else if (has_next && !is_flag_word(words[j + 1])) {
      text = words[++j];
    } else if (type == "boolean") {
      text = "true";
    } else {
      return std::unexpected("--" + std::string(name) + " needs a value after it.");
    }

    if (type == "array") {
      if (starts_like_a_list(text)) {
        auto list = read_json(text);
        if (!list) {
          return std::unexpected("--" + key + " takes a JSON list, such as '[\"a\", \"b\"]'.");
        }
        arguments.set(key, std::move(*list));
        continue;
      }
      auto item = convert_value(key, text, item_schema(*property));
      if (!item) return std::unexpected(std::move(item.error()));
      arguments.append(key, std::move(*item));
      continue;
    }

    auto value = convert_value(key, text, *property);
    if (!value) return std::unexpected(std::move(value.error()));
    arguments.set(key, std::move(*value));
  }
  return arguments;
}

}  // namespace velnor
