/*
 * Runs whole velnor command lines in process and checks the exit code or error text, the console
 * output, the keychain entries and the requests sent. Each test fills a ClientWorld with a
 * keychain entry, a VELNOR_KEY or a canned catalogue, then passes its words through run_in, which
 * points them at that world's service. State lives in the world, so runs that share one add to the
 * same console text and request count.
 */
#include "main/run.hpp"
#include "support/client_world.hpp"
#include "support/expected_help_text.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

using test_support::ClientWorld;
using test_support::Reply;

constexpr std::string_view signed_out =
    "Signed out on this computer. The connection is still listed in Velnor under AI, where you can "
    "remove it.\n";

// No company is set here, so a test that expects one adds it to a copy.
const Saved stored{"cid", "access", "refresh", ClientWorld::now + 3600, std::nullopt};

// The address gets a trailing slash while the tests file keychain entries under the bare address,
// so a sign-in is found only if the slash is dropped. The words are taken by value, which leaves
// the callers' tables unchanged.
Outcome run_in(ClientWorld& world, std::vector<std::string> words) {
  words.insert(words.begin(), {"--server", world.service.address() + "/"});
  return run(words, world.system);
}

// Two of the three names contain "invoice", and no tool has an input schema, which is why help
// ends with "Takes nothing."
const Json catalogue = Json::array(
    {{{"name", "search_records"}, {"title", "Find records"}, {"description", "By name."}},
     {{"name", "list_invoices"}, {"title", "Invoices"}},
     {{"name", "get_invoice"}, {"title", "One invoice"}}});

TEST(UseCommand, KeepsTheCompanyWithTheStoredSignIn) {
  // Words are joined by single spaces and otherwise kept as typed: " Acme ", "" and "x" give the
  // first word's own trailing space plus two joining ones, so three spaces precede the x. An empty
  // word still counts as a name, unlike no word at all.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"use", "Acme", "Trading"}, "Acme Trading"},
      {{"use", "Acme Trading"}, "Acme Trading"},
      {{"use", " Acme ", "", "x"}, " Acme   x"},
      {{"use", ""}, ""},
  };
  for (const auto& [words, company] : cases) {
    ClientWorld world;
    Saved with_company = stored;
    with_company.company = "Old";
    world.keychain.entries[world.service.address()] = saved_json(with_company);
    // A second server's entry shows that only the addressed one is rewritten.
    world.keychain.entries["https://other"] = saved_json(stored);
    const auto outcome = run_in(world, words);
    ASSERT_TRUE(outcome) << company;
    EXPECT_EQ(*outcome, 0);
    EXPECT_EQ(world.console.out_text(), "Commands now run in " + company + ".\n");
    // Built from the stored sign-in, so the comparison fails if replacing "Old" disturbs any other
    // field.
    Saved expected = stored;
    expected.company = company;
    EXPECT_EQ(world.stored(), saved_json(expected));
    EXPECT_EQ(world.keychain.entries["https://other"], saved_json(stored));
    EXPECT_TRUE(world.service.requests().empty());
  }
}

TEST(UseCommand, FailsWithoutANameOrASignInOrWhenTheKeychainWillNotKeepIt) {
  {
    ClientWorld world;  // the name is checked before anything is read
    const auto outcome = run_in(world, {"use"});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "Name the company, such as: velnor use \"Your company\"");
    EXPECT_EQ(world.keychain.reads, 0);
  }
  {
    ClientWorld world;  // a key is no stored sign-in
    world.env.set("VELNOR_KEY", "key");
    const auto outcome = run_in(world, {"use", "Acme"});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "Sign in first with: velnor login");
  }
  {
    ClientWorld world;
    const std::string before = saved_json(stored);
    world.keychain.entries[world.service.address()] = before;
    // Reading still works here, so the command gets past the sign-in check and fails at the write.
    world.keychain.refuse_writes = true;
    const auto outcome = run_in(world, {"use", "Acme"});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "This computer's keychain would not keep the company you chose. Give it on each "
              "command with --company, or set VELNOR_COMPANY.");
    // Success may be announced only after the keychain has accepted the change.
    EXPECT_EQ(world.console.out_text(), "");
    EXPECT_EQ(world.stored(), before);
  }
}

TEST(LogoutCommand, ForgetsTheSignInAndFailsOnlyWhenTheKeychainKeepsIt) {
  ClientWorld world;
  world.keychain.entries[world.service.address()] = saved_json(stored);
  world.keychain.entries["https://other"] = saved_json(stored);
  for (int time = 0; time < 2; ++time) {  // nothing left to forget the second time
    const auto outcome = run_in(world, {"logout", "extra"});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, 0);
    EXPECT_EQ(world.stored(), std::nullopt);
  }
  EXPECT_EQ(world.console.out_text(), std::string(signed_out) + std::string(signed_out));
  EXPECT_TRUE(world.keychain.entries.contains("https://other"));

  world.keychain.entries[world.service.address()] = saved_json(stored);
  world.keychain.refuse = true;
  const auto refused = run_in(world, {"logout"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This computer's keychain would not remove your sign in, so it is still kept. Unlock "
            "the keychain and try again.");
  EXPECT_EQ(world.stored(), saved_json(stored));
  // Logging out is local, which is why its message says the connection is still listed in Velnor.
  EXPECT_TRUE(world.service.requests().empty());
}

TEST(ToolsCommand, ListsTheCatalogueNarrowedByTheFirstWord) {
  ClientWorld world;
  world.env.set("VELNOR_KEY", "key");
  world.service.reply("/api/mcp", test_support::catalogue_reply(catalogue));
  // The filter ignores case and words after the first. Names are padded to the longest,
  // list_invoices with 13 characters, so get_invoice with 11 gets two more spaces before the gap.
  ASSERT_EQ(run_in(world, {"tools", "INVOICE", "extra"}), Outcome(0));
  EXPECT_EQ(world.console.out_text(),
            "list_invoices  Invoices\nget_invoice    One invoice\n\n"
            "2 tools. See what one takes with: velnor help <tool>\n");
  // Console text accumulates over runs, so the second run's output is what follows this length.
  const auto printed_before = world.console.out_text().size();
  ASSERT_EQ(run_in(world, {"tools", "zzz", "--json"}), Outcome(0));
  EXPECT_EQ(world.console.out_text().substr(printed_before), "[]\n");
  EXPECT_EQ(world.service.requests_to("/api/mcp").size(), 2u);
}

TEST(HelpCommand, ExplainsTheFirstNamedTool) {
  ClientWorld world;
  world.keychain.entries[world.service.address()] = saved_json(stored);
  world.service.reply("/api/mcp", test_support::catalogue_reply(catalogue));
  ASSERT_EQ(run_in(world, {"help", "search_records", "more", "words"}), Outcome(0));
  EXPECT_EQ(world.console.out_text(),
            "search_records: Find records\n\nBy name.\n\nTakes nothing.\n");
  EXPECT_EQ(world.service.requests_to("/api/mcp").at(0).header("Authorization"), "Bearer access");

  // Unlike the tools filter, a tool's name must match in case. The catalogue is fetched again
  // before the name can be refused, hence two requests below.
  const auto missing = run_in(world, {"help", "Search_Records"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Velnor has no tool called Search_Records, or this sign in may not use it. See them "
            "all with: velnor tools");
  EXPECT_EQ(world.service.requests_to("/api/mcp").size(), 2u);
}

TEST(CatalogueCommands, NeedASignInButPlainHelpDoesNot) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"tools"}, {"tools", "x"}, {"help", "search_records"}}) {
    ClientWorld world;
    // A key of nothing but white space counts as no key, and the keychain is empty, so the command
    // stops before sending a request.
    world.env.set("VELNOR_KEY", " \n");
    const auto outcome = run_in(world, words);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "You are not signed in to Velnor on this computer. Sign in with: velnor login");
    EXPECT_TRUE(world.service.requests().empty());
  }
  ClientWorld world;
  ASSERT_EQ(run_in(world, {"help"}), Outcome(0));
  EXPECT_EQ(world.console.out_text(), std::string(test_support::expected_help_text) + "\n");
  // Plain help must work for someone signed out, so it never looks for a sign-in.
  EXPECT_EQ(world.keychain.reads, 0);
}

}  // namespace
}  // namespace velnor
