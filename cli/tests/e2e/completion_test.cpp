// The bash, zsh and fish completion scripts, each run in its own shell against the real binary.
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace velnor::test_support {
namespace {

const std::string source_dir = VELNOR_SOURCE_DIR;

struct Shell {
  std::string name;
  std::vector<std::string> driver;  // followed by the command line
};

const std::vector<Shell> shells = {
    {"bash",
     {"/bin/bash", source_dir + "/cli/tests/completion/complete.bash",
      source_dir + "/completions/velnor.bash"}},
    {"zsh",
     {"/usr/bin/zsh", "-f", source_dir + "/cli/tests/completion/complete.zsh",
      source_dir + "/completions"}},
    {"fish",
     {"/usr/bin/fish", "--no-config", source_dir + "/cli/tests/completion/complete.fish",
      source_dir + "/completions/velnor.fish"}},
};

using Offer = std::vector<std::string>;

const Offer global_options = {"--company", "--full", "--json", "--no-browser", "--server"};

class Completion : public ::testing::Test {
 protected:
  // What the shell offers at the end of the line, sorted. velnor is found on PATH, as for a user.
  Offer offered(const Shell& shell, const std::string& line) const {
    auto argv = shell.driver;
    argv.push_back(line);
    auto env = extra_env_;
    env["PATH"] = std::filesystem::path(velnor_binary()).parent_path().string() + ":/usr/bin:/bin";
    env["HOME"] = home_.path().string();
    env["XDG_CONFIG_HOME"] = (home_.path() / "config").string();
    env["XDG_DATA_HOME"] = (home_.path() / "data").string();
    env["TERM"] = "dumb";
    const auto result = run_program(argv, env, 60);
    EXPECT_EQ(result.status, 0) << shell.name << " [" << line << "] " << result.err;
    // Whatever velnor says when it fails must not land on the person's terminal mid-line.
    EXPECT_EQ(result.err, "") << shell.name << " [" << line << "]";
    Offer words;
    std::istringstream lines(result.out);
    for (std::string word; std::getline(lines, word);) {
      if (!word.empty()) words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    return words;
  }

  static Offer with_options(Offer offer) {
    offer.insert(offer.end(), global_options.begin(), global_options.end());
    std::sort(offer.begin(), offer.end());
    return offer;
  }

  TempDir home_;
  std::map<std::string, std::string> extra_env_;
};

TEST_F(Completion, OffersCommandWordsAndOptionsWithoutAskingVelnor) {
  // Nobody is signed in and the server cannot be reached: none of these lines needs it.
  extra_env_["VELNOR_SERVER"] = "http://127.0.0.1:9";
  const std::vector<std::pair<std::string, Offer>> cases = {
      {"velnor ca", {"call"}},
      {"velnor co", {"companies"}},
      {"velnor --json lo", {"login", "logout"}},
      {"velnor --server http://127.0.0.1:9 wh", {"whoami"}},
      {"velnor tools --", global_options},
      {"velnor login --n", {"--no-browser"}},
      {"velnor --company Acme --j", {"--json"}},
      {"velnor --server ", {}},  // an address is for the user to type
  };
  for (const auto& shell : shells) {
    for (const auto& [line, offer] : cases) {
      EXPECT_EQ(offered(shell, line), offer) << shell.name << " [" << line << "]";
    }
  }
}

TEST_F(Completion, OffersNoToolWhenVelnorCannotAnswer) {
  // Not signed in: velnor fails, and the completion stays quiet about it.
  extra_env_["VELNOR_SERVER"] = "http://127.0.0.1:9";
  for (const auto& shell : shells) {
    EXPECT_EQ(offered(shell, "velnor call "), Offer{}) << shell.name;
    EXPECT_EQ(offered(shell, "velnor help s"), Offer{}) << shell.name;
    EXPECT_EQ(offered(shell, "velnor call search_records --"), with_options({"--input"}))
        << shell.name;
  }
}

TEST_F(Completion, OffersTheCatalogueToolsAndTheFlagsOfOneTool) {
  FakeService service;
  const Json tools = Json::array({
      Json{{"name", "search_records"},
           {"title", "Search records"},
           {"inputSchema",
            {{"type", "object"},
             {"properties", {{"query", {{"type", "string"}}}, {"limit", {{"type", "integer"}}}}},
             {"required", {"query"}}}},
           {"annotations", {{"properties", {{"not_a_flag", Json::object()}}}}}},
      Json{{"name", "get_record"}, {"title", "One record"}},
      Json{{"name", "list_tasks"}, {"inputSchema", {{"properties", Json::object()}}}},
  });
  service.reply("/api/mcp", catalogue_reply(tools));
  extra_env_["VELNOR_KEY"] = "completion-test-key";
  extra_env_["VELNOR_SERVER"] = "http://127.0.0.1:9";  // the server on the line must win
  const std::string on_line = "velnor --server " + service.address() + " ";
  for (const auto& shell : shells) {
    EXPECT_EQ(offered(shell, on_line + "call "),
              (Offer{"get_record", "list_tasks", "search_records"}))
        << shell.name;
    EXPECT_EQ(offered(shell, on_line + "help se"), Offer{"search_records"}) << shell.name;
    EXPECT_EQ(offered(shell, on_line + "call search_records --"),
              with_options({"--input", "--limit", "--query"}))
        << shell.name;
    EXPECT_EQ(offered(shell, on_line + "call search_records --query x --l"), Offer{"--limit"})
        << shell.name;
    EXPECT_EQ(offered(shell, on_line + "call list_tasks --"), with_options({"--input"}))
        << shell.name;
  }
}

}  // namespace
}  // namespace velnor::test_support
