#include "client/address_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

// Which addresses plain http may go to: this computer only, however its name or number is written.
TEST(AddressRules, PlainHttpOnlyToAHostOfThisComputer) {
  const struct {
    std::string address;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8080/api", true},
      {"http://127.255.10.2", true},
      {"http://LocalHost:1", true},
      {"http://[::1]:9", true},
      {"https://velnor.example", true},
      {"http://velnor.example", false},
      {"http://127.0.0.1.example", false},
      {"http://localhost.example", false},
      {"http://128.0.0.1", false},
      {"http://1127.0.0.1", false},
      {"http://[::2]", false},
      {"ftp://127.0.0.1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_allowed_address(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace velnor
