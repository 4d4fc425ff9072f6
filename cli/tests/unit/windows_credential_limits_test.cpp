#include "system/windows_credential_limits.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(WindowsCredentialLimits, CountsTheSecretInUtf16CodeUnits) {
  const std::string account = "https://app.example";
  EXPECT_TRUE(fits_windows_credential_limits(account, std::string(1280, 'x')));
  EXPECT_FALSE(fits_windows_credential_limits(account, std::string(1281, 'x')));
  // 640 surrogate pairs fill the limit exactly; one more unit breaks it.
  std::string pairs;
  for (int i = 0; i < 640; ++i)
    pairs += "😀";
  EXPECT_TRUE(fits_windows_credential_limits(account, pairs));
  EXPECT_FALSE(fits_windows_credential_limits(account, pairs + "x"));
  // 1280 two-byte characters are 2560 bytes of UTF-8 but 1280 units.
  std::string accents;
  for (int i = 0; i < 1280; ++i)
    accents += "é";
  EXPECT_TRUE(fits_windows_credential_limits(account, accents));
  EXPECT_FALSE(fits_windows_credential_limits(account, "\xc3"));
}

TEST(WindowsCredentialLimits, LimitsTheAccountInBytes) {
  EXPECT_TRUE(fits_windows_credential_limits(std::string(513, 'a'), "{}"));
  EXPECT_FALSE(fits_windows_credential_limits(std::string(514, 'a'), "{}"));
  std::string two_byte_account;
  for (int i = 0; i < 257; ++i)
    two_byte_account += "é";  // 514 bytes
  EXPECT_FALSE(fits_windows_credential_limits(two_byte_account, "{}"));
  EXPECT_TRUE(fits_windows_credential_limits("", "{}"));  // the target is still ".Velnor CLI"
}

}  // namespace
}  // namespace velnor
