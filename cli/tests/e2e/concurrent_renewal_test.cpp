// Two velnor processes that start with the same stored sign-in, about to end, against a service
// that rotates refresh tokens (an old one stops working once used): both renew at once, the
// service takes the refresh token from one and refuses it to the other, and both commands still
// succeed, the second with the sign-in the first stored.
#include "client/saved_sign_in.hpp"
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"
#include "support/secret_tool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

namespace velnor::test_support {
namespace {

std::uint64_t seconds_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// Hands out one access and refresh token pair at a time; a refresh token works once.
class RotatingTokens {
 public:
  // `stored_refresh` reads the refresh token the keychain holds now.
  explicit RotatingTokens(std::function<std::string()> stored_refresh)
      : stored_refresh_(std::move(stored_refresh)) {}

  Reply renew(const RecordedRequest& request) {
    // Holding every renewal a moment makes the two commands' renewals overlap for certain.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string handed_out;
    {
      std::lock_guard lock(mutex_);
      if (request.json()["refresh_token"] == "refresh-" + std::to_string(generation_)) {
        ++generation_;
        return Reply::json({{"access_token", "access-" + std::to_string(generation_)},
                            {"refresh_token", "refresh-" + std::to_string(generation_)},
                            {"expires_in", 900}});
      }
      handed_out = "refresh-" + std::to_string(generation_);
    }
    // A used refresh token is refused once the command that used it first has stored what it got,
    // as a real service's slower lookup would allow; waiting for that, rather than for a fixed
    // time, keeps the test honest on a loaded machine. The bound only keeps a broken command from
    // hanging the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stored_refresh_() != handed_out && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Reply::json({{"error", "invalid_grant"}, {"error_description", "Token already used."}},
                       400);
  }
  [[nodiscard]] std::string current_access() {
    std::lock_guard lock(mutex_);
    return "access-" + std::to_string(generation_);
  }

 private:
  std::function<std::string()> stored_refresh_;
  std::mutex mutex_;
  int generation_ = 1;
};

TEST(ConcurrentRenewal, BothCommandsGoOnWithTheOneSignInTheServiceKept) {
  const auto bus = session_bus();
  if (!bus) GTEST_SKIP() << "no session bus: run the tests inside scripts/with-keychain.sh";
  const SecretTool secret_tool(*bus);

  FakeService service;
  RotatingTokens tokens([&] {
    const auto stored = secret_tool.lookup(service.address());
    const auto saved = stored ? parse_saved(*stored) : std::nullopt;
    return saved ? saved->refresh_token : std::string();
  });
  service.on("/api/mcp/oauth/token",
             [&tokens](const RecordedRequest& request) { return tokens.renew(request); });
  service.on("/api/mcp", [&tokens](const RecordedRequest& request) {
    if (request.header("Authorization") != "Bearer " + tokens.current_access()) {
      return Reply::json({{"error", "invalid_token"}}, 401);
    }
    return catalogue_reply(Json::array({{{"name", "search_records"}, {"title", "Find"}}}));
  });
  // Within the two minutes before its end, so that each command renews before it sends.
  const Saved before{"cid", "access-1", "refresh-1", seconds_now() + 60, "Acme"};
  ASSERT_TRUE(secret_tool.store(service.address(), saved_json(before)));

  VelnorRunner velnor;
  velnor.inherit_env("DBUS_SESSION_BUS_ADDRESS");
  velnor.set_env("VELNOR_SERVER", service.address());
  auto first = std::async(std::launch::async, [&velnor] { return velnor.run({"tools"}); });
  auto second = std::async(std::launch::async, [&velnor] { return velnor.run({"tools"}); });
  for (auto* run : {&first, &second}) {
    const auto result = run->get();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "search_records  Find\n\n1 tools. See what one takes with: velnor help <tool>\n");
    EXPECT_EQ(result.err, "");
  }

  // Both renewed with the same refresh token; the service took it once.
  const auto renewals = service.requests_to("/api/mcp/oauth/token");
  ASSERT_EQ(renewals.size(), 2u);
  for (const auto& renewal : renewals)
    EXPECT_EQ(renewal.json()["refresh_token"], "refresh-1");
  for (const auto& request : service.requests_to("/api/mcp"))
    EXPECT_EQ(request.header("Authorization"), "Bearer access-2");
  const auto stored = secret_tool.lookup(service.address());
  ASSERT_TRUE(stored);
  const auto kept = parse_saved(*stored);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (Saved{"cid", "access-2", "refresh-2", kept->expires_at, "Acme"}));
}

}  // namespace
}  // namespace velnor::test_support
