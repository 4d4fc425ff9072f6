#pragma once

#include "json/json_document.hpp"
#include "json/owned_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velnor::test_support {

// A JSON value written out in a test; a test that writes one that does not read fails.
inline Json read_fixture(std::string_view text) {
  auto value = read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

// The same, read as an answer of the service is: into a document.
inline JsonDocument read_document(std::string_view text) {
  auto document = read_json_document(std::string(text));
  EXPECT_TRUE(document.has_value()) << text;
  return document ? std::move(*document) : JsonDocument();
}

// A value built in a test, as the program would hold it had the service sent it.
inline JsonDocument as_answer(const Json& value) {
  return read_document(value.dump());
}

}  // namespace velnor::test_support
