// The proxy variables as the real program reads them: a proxy that was asked for but cannot be
// used stops every command that would send, and only those.
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

namespace velnor::test_support {
namespace {

TEST(ProxyAskedFor, OneThatCannotBeUsedStopsACommandBeforeItSendsAnything) {
  FakeService service;
  service.reply("/api/mcp", catalogue_reply(Json::array()));
  VelnorRunner velnor;
  velnor.set_env("VELNOR_KEY", "key");
  velnor.set_env("VELNOR_SERVER", service.address());
  velnor.set_env("HTTPS_PROXY", "http://someone:PASS%00WORD@127.0.0.1:1");
  const std::string message =
      "The proxy that HTTPS_PROXY names cannot be used: its user name or password holds a control "
      "character. Nothing was sent. Correct HTTPS_PROXY, or set it to nothing to connect without "
      "a proxy.\n";

  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"tools"}, {"call", "echo"}, {"search", "acme"}}) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 1) << words[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message) << words[0];
  }
  // Commands that never send have nothing to stop.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--version"}, {"version"}, {"help"}}) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 0) << words[0] << result.err;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(service.requests().empty());

  // Set to nothing, the variable asks for no proxy.
  velnor.set_env("HTTPS_PROXY", "");
  const auto direct = velnor.run({"tools"});
  EXPECT_EQ(direct.status, 0) << direct.err;
  EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
}  // namespace velnor::test_support
