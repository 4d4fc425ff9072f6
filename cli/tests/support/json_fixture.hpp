#pragma once

#include "json/json_value.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace velnor::test_support {

// A JSON value written out in a test; a test that writes one that does not read fails.
inline Json read_fixture(std::string_view text) {
  auto value = read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

}  // namespace velnor::test_support
