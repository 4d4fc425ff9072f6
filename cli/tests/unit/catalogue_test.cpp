/*
 * Checks the path from a saved credential to a tool's result against a local service that gives
 * prepared replies and records what it was sent. A client is opened from the keychain or made with
 * a key, and then lists tools or calls one. Each test looks both at what the caller gets and,
 * where it matters, at the requests recorded. Looking a tool up by name needs no service, only a
 * catalogue already read.
 */
#include "client/catalogue.hpp"
#include "support/client_world.hpp"
#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

using test_support::as_answer;
using test_support::ClientWorld;
using test_support::Reply;

// Copies the catalogue's values into one owned array, in order, so that a whole list can be
// compared with == and printed on failure.
Json listed_tools(const Catalogue& catalogue) {
  Json tools = Json::array();
  for (const JsonValue& tool : catalogue.tools())
    tools.push_back(owned_json(tool));
  return tools;
}

TEST(OpenServiceClient, ResolvesTheCredentialOfTheTransportsAddressAndSendsNothing) {
  ClientWorld world;
  const Saved saved{"c", "a", "r", 5, std::nullopt};
  world.keychain.entries[world.service.address()] = saved_json(saved);
  // The entry is saved under the address without slashes, so finding it from here shows that
  // trailing slashes do not matter to the lookup.
  Transport with_slashes(world.service.address() + "//", world.env);
  const auto client = open_service_client(with_slashes, world.system);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->credential, Credential(saved));

  // Nothing is saved for this address, so the credential of the other service must not be used for
  // it.
  Transport elsewhere("https://127.0.0.1:9", world.env);
  const auto nobody = open_service_client(elsewhere, world.system);
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error(),
            "You are not signed in to Velnor on this computer. Sign in with: velnor login");
  EXPECT_TRUE(world.service.requests().empty());
}

TEST(ListTools, KeepsTheToolsAsSentAndReadsAnyOtherShapeAsEmpty) {
  const Json tools = Json::array({{{"name", "b"}}, "stray", 7, {{"name", "a"}, {"extra", true}}});
  // Odd entries inside the array, such as "stray" and 7, are kept. The list is empty when "tools"
  // is missing or is an object, or when the result is itself an array or null.
  const std::pair<Json, Json> cases[] = {
      {{{"tools", tools}}, tools},
      {{{"tools", tools}, {"nextCursor", "page2"}}, tools},
      {{{"tools", Json::array()}}, Json::array()},
      {{{"tools", {{"name", "a"}}}}, Json::array()},
      {{{"other", tools}}, Json::array()},
      {Json::object(), Json::array()},
      {tools, Json::array()},
      {Json(), Json::array()},
  };
  // A new world for each case keeps the request count below at that case's own. It stays 1 even
  // for the reply with "nextCursor": no second page is asked for.
  for (const auto& [result, expected] : cases) {
    ClientWorld world;
    world.service.reply("/api/mcp", Reply::rpc_result(result));
    auto client = world.client_with(KeyCredential{"k"});
    const auto catalogue = list_tools(client);
    ASSERT_TRUE(catalogue) << result;
    EXPECT_EQ(listed_tools(*catalogue), expected) << result;
    const auto requests = world.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json()["method"], "tools/list");
    EXPECT_EQ(requests[0].json()["params"], Json::object());
  }
}

TEST(ListTools, PassesTheServicesFailureOn) {
  ClientWorld world;
  world.service.reply("/api/mcp", Reply::json({{"error", {{"message", "Down for upkeep."}}}}));
  auto client = world.client_with(KeyCredential{"k"});
  const auto catalogue = list_tools(client);
  ASSERT_FALSE(catalogue);
  EXPECT_EQ(catalogue.error(), "Down for upkeep.");
}

TEST(FindTool, GivesTheFirstToolOfThatExactName) {
  // Entries 0 to 4 must be passed over without failing: a bare string, a number, no name, a name
  // that is a number, and other letter case. Entry 5 is the first exact match, and 6 repeats its
  // name.
  const Catalogue catalogue(as_answer({{"tools",
                                        {"search_records",
                                         5,
                                         {{"title", "no name"}},
                                         {{"name", 3}},
                                         {{"name", "Search_Records"}},
                                         {{"name", "search_records"}, {"title", "first"}},
                                         {{"name", "search_records"}, {"title", "second"}},
                                         {{"name", " get_record"}}}}}));
  const auto found = find_tool(catalogue, "search_records");
  ASSERT_TRUE(found);
  // Comparing addresses shows that the result refers into the catalogue and is no copy, so the
  // catalogue must outlive it.
  EXPECT_EQ(&found->get(), &catalogue.tools()[5]);

  // Near misses: other case, a name listed only with a leading space, an empty name and a mere
  // prefix.
  for (const std::string_view name : {"SEARCH_RECORDS", "get_record", "", "search"}) {
    const auto missing = find_tool(catalogue, name);
    ASSERT_FALSE(missing) << name;
    EXPECT_EQ(missing.error(), "Velnor has no tool called " + std::string(name) +
                                   ", or this sign in may not use it. See them all with: "
                                   "velnor tools");
  }
}

TEST(CallTool, SendsTheNameAndArgumentsAndGivesTheResultUnchanged) {
  ClientWorld world;
  // A tool that reports "isError" still counts as a successful call here; the flag reaches the
  // caller inside the result.
  const Json result = {{"content", Json::array({{{"type", "text"}, {"text", "hi"}}})},
                       {"isError", true}};
  world.service.reply("/api/mcp", Reply::rpc_result(result));
  auto client = world.client_with(KeyCredential{"k"});
  const Json arguments = {{"query", "acme"}, {"company", "Acme"}};
  const auto outcome = call_tool(client, "search_records", BuiltObject(arguments));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(owned_json(outcome->root()), result);
  const auto sent = world.service.requests_to("/api/mcp").at(0).json();
  EXPECT_EQ(sent["method"], "tools/call");
  EXPECT_EQ(sent["params"], (Json{{"name", "search_records"}, {"arguments", arguments}}));
}

}  // namespace
}  // namespace velnor
