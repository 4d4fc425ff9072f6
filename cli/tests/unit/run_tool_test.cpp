#include "main/run_tool.hpp"
#include "json/json_writer.hpp"
#include "support/client_world.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velnor {
namespace {

struct CompanyCase {
  std::optional<std::string> option;
  std::optional<std::string> variable;
  std::optional<std::string> stored;
  std::string expected_arguments;
};

// The company that `use` stored with the sign-in is the last choice, after --company and
// VELNOR_COMPANY; an empty stored company still counts, and a chosen one replaces --input's.
TEST(RunTool, StoredCompanyIsTheLastChoice) {
  const CompanyCase cases[] = {
      {std::nullopt, std::nullopt, "Stored Co", R"({"company":"Stored Co","query":"q"})"},
      {std::nullopt, std::nullopt, "", R"({"company":"","query":"q"})"},
      {std::nullopt, std::nullopt, std::nullopt, R"({"company":"Inside","query":"q"})"},
      {std::nullopt, "Env Co", "Stored Co", R"({"company":"Env Co","query":"q"})"},
      {std::nullopt, "", "Stored Co", R"({"company":"Stored Co","query":"q"})"},
      {"Option Co", "Env Co", "Stored Co", R"({"company":"Option Co","query":"q"})"},
      // A name that looks like a flag is still a name, wherever it was chosen.
      {"--Dash Co", std::nullopt, std::nullopt, R"({"company":"--Dash Co","query":"q"})"},
      {std::nullopt, std::nullopt, "--", R"({"company":"--","query":"q"})"},
  };
  for (const auto& [option, variable, stored, expected] : cases) {
    test_support::ClientWorld world;
    world.service.on("/api/mcp", [](const test_support::RecordedRequest& request) {
      if (request.json().value("method", "") == "tools/list") {
        return test_support::catalogue_reply(Json::array(
            {{{"name", "search_records"},
              {"inputSchema",
               {{"properties", {{"query", Json::object()}, {"company", Json::object()}}}}}}}));
      }
      return test_support::Reply::rpc_result({{"content", Json::array()}});
    });
    if (variable) world.env.set("VELNOR_COMPANY", *variable);
    // Valid well past the clock, so no renewal joins the two requests.
    ServiceClient client = world.client_with(
        Saved{"client", "access", "refresh", test_support::ClientWorld::now + 3600, stored});
    GlobalOptions options;
    options.company = option;

    const std::vector<std::string> words = {"--input", R"({"query":"q","company":"Inside"})"};
    const auto outcome = run_tool(client, options, "search_records", words);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, 0);
    const auto requests = world.service.requests_to("/api/mcp");
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(to_compact_json(requests[1].json()["params"]["arguments"]), expected)
        << stored.value_or("(none stored)");
  }
}

}  // namespace
}  // namespace velnor
