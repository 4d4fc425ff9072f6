/*
 * Runs the velnor program as a separate process against a fake service, then checks its exit
 * status, its output, the requests the service received and, where there is one, the keychain
 * entry. The tests cover three sources of a sign-in: none that can be reached, a key in the
 * environment, and an entry in the system's real keychain. The catalogue and the expected texts
 * below are shared, so a change to the catalogue must be carried into them.
 */
#include "client/saved_sign_in.hpp"
#include "support/fake_service.hpp"
#include "support/keychain_daemon_test.hpp"
#include "support/keychain_entries.hpp"
#include "support/run_velnor.hpp"
#include "support/seconds_now.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velnor::test_support {
namespace {

constexpr std::string_view not_signed_in =
    "You are not signed in to Velnor on this computer. Sign in with: velnor login\n";
constexpr std::string_view signed_out =
    "Signed out on this computer. The connection is still listed in Velnor under AI, where you can "
    "remove it.\n";

// The first tool has every field the help shows; the second has a name and a title alone, so
// listing must cope without a description or a schema.
const Json catalogue = Json::array(
    {{{"name", "search_records"},
      {"title", "Find records"},
      {"description", "Finds records by name or number."},
      {"inputSchema",
       {{"type", "object"},
        {"properties", {{"query", {{"type", "string"}, {"description", "What to look for."}}}}},
        {"required", {"query"}}}},
      {"annotations", {{"readOnlyHint", true}}}},
     {{"name", "list_invoices"}, {"title", "Invoices"}}});

// Names are padded to the longest one plus two spaces: search_records has 14 letters and gets two,
// list_invoices has 13 and gets three. The order is the service's, not the alphabet's.
const std::string list_output =
    "search_records  Find records\nlist_invoices   Invoices\n\n"
    "2 tools. See what one takes with: velnor help <tool>\n";
// The schema's type "string" is shown as "text", and a name in its "required" list as "needed".
const std::string help_output =
    "search_records: Find records\n\nFinds records by name or number.\n\nTakes:\n"
    "  --query (text, needed) What to look for.\n";

// A run that does not finish within this limit is killed and reported with status -1: the
// keychain must answer at once, whatever state it is in.
constexpr int quick_limit_seconds = 20;

// Starts the program directly, with the runner's environment, so that the short time limit can be
// given.
RunResult run_quickly(const VelnorRunner& velnor, const std::vector<std::string>& words) {
  std::vector<std::string> argv{velnor_binary()};
  argv.insert(argv.end(), words.begin(), words.end());
  return run_program(argv, velnor.environment(), quick_limit_seconds);
}

TEST(WithoutASessionBus, NobodyIsSignedInAndNothingWaits) {
  FakeService service;
  // The first pass takes the runner's environment as it comes; the second names a bus socket that
  // does not exist, so connecting to it must fail.
  for (const bool dead_bus : {false, true}) {
    VelnorRunner velnor;
    if (dead_bus) velnor.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velnor-bus");
    const auto tools = run_quickly(velnor, {"--server", service.address(), "tools"});
    EXPECT_EQ(tools.status, 1);
    EXPECT_EQ(tools.out, "");
    EXPECT_EQ(tools.err, not_signed_in);

    const auto use = run_quickly(velnor, {"--server", service.address(), "use", "Acme"});
    EXPECT_EQ(use.status, 1);
    EXPECT_EQ(use.err, "Sign in first with: velnor login\n");

    // A keychain that cannot be reached may still hold the sign-in, so it is not reported gone
    // (what is missing is named by the login tests, which try every way it can be). Windows'
    // credential store needs no session bus: there the sign-out goes as usual.
    const auto logout = run_quickly(velnor, {"--server", service.address(), "logout"});
    if (velnor_is_windows_program()) {
      EXPECT_EQ(logout.status, 0) << logout.err;
      EXPECT_EQ(logout.err, "");
      continue;
    }
    EXPECT_EQ(logout.status, 1);
    EXPECT_EQ(logout.out, "");
    EXPECT_TRUE(
        logout.err.starts_with("Your sign in could not be removed: this computer's "
                               "keychain cannot be reached"))
        << logout.err;
  }
  // One service is shared by both passes, so this covers every run above: without a sign-in, each
  // command must end before it sends anything.
  EXPECT_TRUE(service.requests().empty());
}

TEST(WithAKey, ToolsAndHelpTalkToTheService) {
  FakeService service;
  service.reply("/api/mcp", catalogue_reply(catalogue));
  VelnorRunner velnor;
  // The spaces and the line feed around the key must be gone by the time it is sent, as the
  // Authorization check below shows.
  velnor.set_env("VELNOR_KEY", "  the-key\n");
  velnor.set_env("VELNOR_SERVER", service.address());

  const auto tools = velnor.run({"tools"});
  EXPECT_EQ(tools.status, 0);
  EXPECT_EQ(tools.out, list_output);
  EXPECT_EQ(tools.err, "");

  // The word narrows the list: "invoice" occurs in the second tool alone. The JSON holds just the
  // fields the service gave, with no empty description added.
  const auto json = velnor.run({"--json", "tools", "invoice"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            "[\n  {\n    \"name\": \"list_invoices\",\n    \"title\": \"Invoices\"\n  }\n]\n");

  // Words after the tool's name change nothing: the help is the same as without them.
  const auto help = velnor.run({"help", "search_records", "extra"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, help_output);

  const auto missing = velnor.run({"help", "nosuchtool"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Velnor has no tool called nosuchtool, or this sign in may not use it. See them all "
            "with: velnor tools\n");

  const auto requests = service.requests_to("/api/mcp");
  // One request for each of the four runs, the one with an unknown tool included: every run asks
  // the service for the list again.
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("Authorization"), "Bearer the-key");
    EXPECT_EQ(request.json()["method"], "tools/list");
  }
}

// The real binary against the real keychain of its system.
class WithTheKeychain : public KeychainDaemonTest {
 protected:
  void SetUp() override {
    KeychainDaemonTest::SetUp();
    // A skip or fatal failure in the base set-up returns from that function alone, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    // The slash at the end is deliberate. Entries are stored under server(), which has none, so
    // the tests pass only if the program drops it before it looks for the entry.
    velnor_.set_env("VELNOR_SERVER", service_.address() + "/");
    service_.reply("/api/mcp", catalogue_reply(catalogue));
  }
  void TearDown() override {
    // GoogleTest calls this even after a skipped set-up, when there may be no keychain. The result
    // is ignored because a test may have removed the entry itself.
    if (keychain_) (void)keychain_->clear(server());
  }

  // Each test has a service of its own, so its address names an entry no other test touches.
  [[nodiscard]] std::string server() const { return service_.address(); }

  FakeService service_;
};

TEST_F(WithTheKeychain, ToolsHelpUseAndLogoutWorkOnTheStoredSignIn) {
  // The access token is good for another hour, so it is sent as it stands and no renewal is due.
  const Saved saved{"cid", "stored-access", "stored-refresh", seconds_now() + 3600, std::nullopt};
  ASSERT_TRUE(keychain_->store(server(), saved_json(saved)));

  const auto tools = run_quickly(velnor_, {"tools"});
  EXPECT_EQ(tools.status, 0);
  EXPECT_EQ(tools.out, list_output);
  const auto help = run_quickly(velnor_, {"help", "search_records"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, help_output);
  for (const auto& request : service_.requests_to("/api/mcp")) {
    EXPECT_EQ(request.header("Authorization"), "Bearer stored-access");
  }

  const auto use = run_quickly(velnor_, {"use", "Acme", "Trading"});
  EXPECT_EQ(use.status, 0);
  EXPECT_EQ(use.out, "Commands now run in Acme Trading.\n");
  // Choosing a company may change that one field. The tokens and the expiry must come out as they
  // went in, and the two words are joined by a space.
  Saved with_company = saved;
  with_company.company = "Acme Trading";
  EXPECT_TRUE(keychain_->holds_exactly(server(), saved_json(with_company)));

  // A key wins over the stored sign-in without the keychain being asked.
  velnor_.set_env("VELNOR_KEY", "k");
  EXPECT_EQ(run_quickly(velnor_, {"tools"}).status, 0);
  // The key has to go before the steps below, which are about the stored sign-in.
  velnor_.unset_env("VELNOR_KEY");
  EXPECT_EQ(service_.requests_to("/api/mcp").back().header("Authorization"), "Bearer k");

  // The second round finds no entry left and must still report the same success: signing out twice
  // is no error.
  for (int time = 0; time < 2; ++time) {
    const auto logout = run_quickly(velnor_, {"logout"});
    EXPECT_EQ(logout.status, 0);
    EXPECT_EQ(logout.out, signed_out);
    EXPECT_EQ(keychain_->lookup(server()), std::nullopt);
  }
  const auto after = run_quickly(velnor_, {"tools"});
  EXPECT_EQ(after.status, 1);
  EXPECT_EQ(after.err, not_signed_in);
}

// An expiry of 0 is long past, so the program must renew before it asks for the tools, and must
// store the new tokens in place of the old ones.
TEST_F(WithTheKeychain, ARenewalRewritesTheEntry) {
  ASSERT_TRUE(
      keychain_->store(server(), saved_json({"cid", "old-access", "old-refresh", 0, "Acme"})));
  service_.reply("/api/mcp/oauth/token", Reply::json({{"access_token", "new-access"},
                                                      {"refresh_token", "new-refresh"},
                                                      {"expires_in", 900}}));
  // The program adds 900 seconds to its own clock at some moment during the run, so the exact
  // expiry is unknown. If the run starts at 1000 and ends at 1002, anything from 1900 to 1902 is
  // right.
  const auto before = seconds_now();
  const auto tools = run_quickly(velnor_, {"tools"});
  const auto after = seconds_now();
  EXPECT_EQ(tools.status, 0);
  EXPECT_EQ(tools.out, list_output);
  EXPECT_EQ(tools.err, "");

  const auto token_requests = service_.requests_to("/api/mcp/oauth/token");
  ASSERT_EQ(token_requests.size(), 1u);
  EXPECT_EQ(token_requests[0].json()["refresh_token"], "old-refresh");
  EXPECT_EQ(service_.requests_to("/api/mcp").at(0).header("Authorization"), "Bearer new-access");

  const auto stored = keychain_->lookup(server());
  ASSERT_TRUE(stored);
  const auto renewed = parse_saved(*stored);
  ASSERT_TRUE(renewed);
  EXPECT_GE(renewed->expires_at, before + 900);
  EXPECT_LE(renewed->expires_at, after + 900);
  // The expiry, checked above, is taken from the entry itself; this compares the rest, including
  // the client id and the company, which the renewal reply does not contain.
  EXPECT_TRUE(keychain_->holds_exactly(
      server(), saved_json({"cid", "new-access", "new-refresh", renewed->expires_at, "Acme"})));
}

TEST_F(WithTheKeychain, ARefusedRenewalLeavesTheEntryAsItWas) {
  // Odd spacing, an unknown field and an unusual order make any rewrite visible, even one that
  // keeps the meaning. The expiry of 5 is past, so a renewal is tried.
  const std::string before =
      "{ \"expires_at\": 5, \"client_id\": \"cid\", \"access_token\": \"a\",\n"
      "  \"refresh_token\": \"revoked\", \"extra\": [1, 2], \"company\": null }";
  ASSERT_TRUE(keychain_->store(server(), before));
  service_.reply("/api/mcp/oauth/token",
                 Reply::json({{"error", "invalid_grant"}, {"error_description", "Revoked."}}, 400));
  const auto tools = run_quickly(velnor_, {"tools"});
  EXPECT_EQ(tools.status, 1);
  EXPECT_EQ(tools.out, "");
  EXPECT_EQ(tools.err, "Your Velnor sign in has ended. Sign in again with: velnor login\n");
  // The refusal ends the run: the old access token is not tried on the service.
  EXPECT_TRUE(service_.requests_to("/api/mcp").empty());
  EXPECT_TRUE(keychain_->holds_exactly(server(), before));
}

// A keychain whose collection is locked: nothing is read, the choice of company is not claimed,
// and logout says the sign-in is still kept. It runs in a private session of its own, because
// locking the shared one would disturb the tests beside it.
TEST_F(WithTheKeychain, ALockedKeychainIsNeitherReadNorClaimedToBeChanged) {
  // $words is left unquoted so that the shell splits "use Acme" into two arguments, and
  // $VELNOR_LAUNCHER so that an empty one leaves no argument at all. The entry is stored before
  // the keychain is locked, since storing needs it open.
  const std::string script = R"(
    printf '%s' "$SAVED" | secret-tool store --label=x service "Velnor CLI" username "$SERVER"
    "$LOCK_KEYCHAIN"
    for words in "tools" "use Acme" "logout"; do
      $VELNOR_LAUNCHER "$VELNOR" --server "$SERVER" $words
      echo "$words: $?"
    done
  )";
  // Valid for another hour, so the lock is what keeps the commands from using it, not its age.
  const Saved saved{"cid", "a", "r", seconds_now() + 3600, std::nullopt};
  const auto result =
      run_in_own_keychain_session(script, {{"SAVED", saved_json(saved)}, {"SERVER", server()}}, 60);
  // This is the status of the script, whose last command is an echo. The status of each velnor run
  // is in the printed lines.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "tools: 1\nuse Acme: 1\nlogout: 1\n");
  // The three messages must follow one another in the order of the commands; other text may stand
  // before or after them.
  EXPECT_NE(result.err.find(std::string(not_signed_in) + "Sign in first with: velnor login\n" +
                            "This computer's keychain would not remove your sign in, so it is "
                            "still kept. Unlock the keychain and try again.\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace velnor::test_support
