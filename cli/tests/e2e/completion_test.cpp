// The completion scripts, each run in its own shell against the real binary, and the hidden
// command they all call.
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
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

void PrintTo(const Shell& shell, std::ostream* out) {
  *out << shell.name;
}

using Offer = std::vector<std::string>;

Offer sorted_lines(const std::string& text) {
  Offer words;
  std::istringstream lines(text);
  for (std::string word; std::getline(lines, word);) {
    if (!word.empty()) words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  return words;
}

Offer with_options(Offer offer) {
  for (const char* option : {"--company", "--full", "--json", "--no-browser", "--server"})
    offer.emplace_back(option);
  std::sort(offer.begin(), offer.end());
  return offer;
}

// A catalogue of two tools, one with flags of several kinds.
Json completion_catalogue() {
  return Json::array({
      Json{{"name", "search_records"},
           {"title", "Search records"},
           {"inputSchema",
            {{"type", "object"},
             {"properties",
              {{"query", {{"type", "string"}}},
               {"limit", {{"type", "integer"}}},
               {"status", {{"enum", {"open", "closed"}}}}}},
             {"required", {"query"}}}},
           {"annotations", {{"properties", {{"not_a_flag", Json::object()}}}}}},
      Json{{"name", "get_record"}, {"title", "One record"}},
  });
}

class CompletionInShell : public ::testing::TestWithParam<Shell> {
 protected:
  // What the shell offers at the end of the line, sorted. velnor is found on PATH, as for a user.
  Offer offered(const std::string& line) const {
    const Shell& shell = GetParam();
    auto argv = shell.driver;
    argv.push_back(line);
    std::map<std::string, std::string> env = {
        {"PATH", std::filesystem::path(velnor_binary()).parent_path().string() + ":/usr/bin:/bin"},
        {"HOME", home_.path().string()},
        {"XDG_CONFIG_HOME", (home_.path() / "config").string()},
        {"XDG_DATA_HOME", (home_.path() / "data").string()},
        {"TERM", "dumb"},
        {"VELNOR_KEY", "completion-test-key"},
        {"VELNOR_SERVER", "http://127.0.0.1:9"},  // nothing listens there
    };
    const auto result = run_program(argv, env, 60);
    EXPECT_EQ(result.status, 0) << shell.name << " [" << line << "] " << result.err;
    // Whatever velnor says when it fails must not land on the person's terminal mid-line.
    EXPECT_EQ(result.err, "") << shell.name << " [" << line << "]";
    return sorted_lines(result.out);
  }

  TempDir home_;
};

// The engine's rules have their own table (unit/completion_test.cpp); here each shell shows that
// it hands velnor the words as typed, the word being completed last, also when that one is empty
// or an option's value, and that it takes every candidate velnor prints.
TEST_P(CompletionInShell, OffersWhatVelnorSays) {
  FakeService service;
  service.reply("/api/mcp", catalogue_reply(completion_catalogue()));
  const std::string on_line = "velnor --server " + service.address() + " ";

  EXPECT_EQ(offered("velnor ca"), Offer{"call"});
  EXPECT_EQ(offered("velnor --json lo"), (Offer{"login", "logout"}));
  EXPECT_EQ(offered("velnor --server "), Offer{});
  EXPECT_EQ(offered(on_line + "call "), (Offer{"get_record", "search_records"}));
  EXPECT_EQ(offered(on_line + "help se"), Offer{"search_records"});
  // --server is on the line, so it is not offered again.
  EXPECT_EQ(offered(on_line + "call search_records --"),
            (Offer{"--company", "--full", "--input", "--json", "--limit", "--no-browser", "--query",
                   "--status"}));
  EXPECT_EQ(offered(on_line + "search acme --"), (Offer{"--company", "--full", "--input", "--json",
                                                        "--limit", "--no-browser", "--status"}));
  EXPECT_EQ(offered(on_line + "call search_records --query x --l"), Offer{"--limit"});
  EXPECT_EQ(offered(on_line + "call search_records --status "), (Offer{"closed", "open"}));
  // The server in VELNOR_SERVER does not answer: no tool, and not a word about it.
  EXPECT_EQ(offered("velnor call "), Offer{});
  EXPECT_EQ(offered("velnor call search_records --"), with_options({"--input"}));
}

INSTANTIATE_TEST_SUITE_P(Completion, CompletionInShell, ::testing::ValuesIn(shells),
                         [](const auto& info) { return info.param.name; });

// Text that a shell acts on when it stands on a line as it is: each item is a tool's name, a
// parameter's key (after a "k") and a parameter's only allowed value, in catalogues of their own.
// A "pwned_" file appears in the shell's folder when a command in it runs; "star*" would match the
// file star_match, and "~/tilde" become a path in the home folder.
struct HostileItem {
  std::string text;
  bool offered;      // as a name or value: never one that the line would read as an option
  bool key_offered;  // "k" + text as a flag: only a key that "--" + key names as itself
};

const std::vector<HostileItem> hostile_items = {
    {"semi;touch${IFS}pwned_semi", true, true},
    {"pipe|touch${IFS}pwned_pipe", true, true},
    {"amp&touch${IFS}pwned_amp", true, true},
    {"gt>pwned_gt", true, true},
    {"dollar$(touch${IFS}pwned_dollar)", true, true},
    {"var$HOME", true, true},
    {"tick`touch${IFS}pwned_tick`", true, true},
    {"quote'single", true, true},
    {"quote\"double", true, true},
    {"star*", true, true},
    {"brace{a,b}", true, true},
    {"~/tilde", true, true},
    {"#hash", true, true},
    {"!bang", true, true},
    {"=ls", true, false},
    {"space name", true, false},
    {"-dash", true, false},
    {"--server=http://127.0.0.1:9", false, false},
};

// One line typed and run: what the shell read from it after "velnor".
struct TypedLine {
  std::string line;
  std::vector<std::string> words;
};

class HostileCatalogueInShell : public ::testing::TestWithParam<std::string> {};

// Every candidate goes on the line as one word that the shell reads back as it is, in every shell,
// and nothing in a catalogue makes the shell run a command. Each line is completed with Tab and
// then run, with velnor standing in for a function that shows its words.
TEST_P(HostileCatalogueInShell, EveryCandidateIsOneWordAndNothingRuns) {
  const std::string& kind = GetParam();
  const std::string script = kind == "zsh"    ? source_dir + "/completions"
                             : kind == "fish" ? source_dir + "/completions/velnor.fish"
                                              : source_dir + "/completions/velnor.bash";
  const TempDir home;
  const TempDir folder;
  std::filesystem::create_directory(home.path() / "config");
  { std::ofstream star(folder.path() / "star_match"); }
  FakeService service;
  std::vector<std::string> argv = {
      "/usr/bin/zsh", "-f",   source_dir + "/cli/tests/completion/type_and_run.zsh",
      kind,           script, folder.path().string()};
  std::vector<TypedLine> typed;
  const auto type = [&](const std::string& server, const std::string& line,
                        std::vector<std::string> words) {
    argv.push_back(server);
    argv.push_back(line);
    typed.push_back({line, std::move(words)});
  };
  for (std::size_t i = 0; i < hostile_items.size(); ++i) {
    HostileItem item = hostile_items[i];
    // fish quotes every candidate but for a "~" at its start, so its script offers no such one.
    if (kind == "fish" && item.text.starts_with("~")) item.offered = false;
    const std::string names = "/names/" + std::to_string(i);
    const std::string flags = "/flags/" + std::to_string(i);
    service.reply(names + "/api/mcp", catalogue_reply(Json::array({Json{{"name", item.text}}})));
    service.reply(
        flags + "/api/mcp",
        catalogue_reply(Json::array({Json{{"name", "t"},
                                          {"inputSchema",
                                           {{"properties",
                                             {{"k" + item.text, Json::object()},
                                              {"p", {{"enum", Json::array({item.text})}}}}}}}}})));
    using Words = std::vector<std::string>;
    type(service.address() + names, "velnor call ",
         item.offered ? Words{"call", item.text} : Words{"call"});
    type(service.address() + flags, "velnor call t --k",
         Words{"call", "t", item.key_offered ? "--k" + item.text : "--k"});
    type(service.address() + flags, "velnor call t --p ",
         item.offered ? Words{"call", "t", "--p", item.text} : Words{"call", "t", "--p"});
  }
  const auto result = run_program(
      argv,
      {{"PATH", std::filesystem::path(velnor_binary()).parent_path().string() + ":/usr/bin:/bin"},
       {"HOME", home.path().string()},
       {"XDG_CONFIG_HOME", (home.path() / "config").string()},
       {"XDG_DATA_HOME", (home.path() / "data").string()},
       {"TERM", "dumb"},
       {"VELNOR_KEY", "completion-test-key"}},
      60);
  // A line that never finished (the shell still waits for a quote to close, or for the rest of a
  // command) leaves the script waiting until it is killed; the last line typed is the one.
  ASSERT_EQ(result.status, 0) << kind << ": " << result.err << "\n" << result.out;

  // buffer: <the line after Tab>, word: <each word after velnor>, end; for each line in turn.
  std::istringstream lines(result.out);
  for (const TypedLine& line : typed) {
    std::string buffer;
    std::vector<std::string> words;
    for (std::string text; std::getline(lines, text) && text != "end";) {
      if (text.starts_with("buffer: ")) buffer = text.substr(8);
      if (text.starts_with("word: ")) words.push_back(text.substr(6));
    }
    EXPECT_EQ(words, line.words) << kind << " [" << line.line << "] became [" << buffer << "]";
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"star_match"}) << kind;
}

INSTANTIATE_TEST_SUITE_P(Completion, HostileCatalogueInShell,
                         ::testing::Values("bash", "bash-plain", "zsh", "fish"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

// The bash script runs in the bash 3.2 of macOS too. Words that bash 3.2 lacks, each with a line
// that holds it, so that the check itself is seen to catch each one.
struct Bash4Word {
  const char* pattern;
  const char* sample;
};

const Bash4Word bash4_words[] = {
    {R"(\b(mapfile|readarray|coproc|compopt)\b)", "mapfile -t COMPREPLY < <(velnor)"},
    {R"(\$\{#?[A-Za-z_][A-Za-z0-9_]*(\[[^\]]*\])?(\^|,))", "cur=${words[1]^^}"},
    {R"(\$\{[^}]*@[QEPAaUuLK]\})", "printf %s ${cur@Q}"},
    {R"(\$\{[A-Za-z_][A-Za-z0-9_]*\[-)", "last=${words[-1]}"},
    {R"(\b(declare|local|typeset)\s+-[a-zA-Z]*[An])", "local -A seen"},
    {R"(;;?&)", "a) x ;&"},
    {R"(\|&)", "velnor |& cat"},
    {R"(&>>)", "velnor &>>log"},
    {R"(\[\[\s+-v\b)", "[[ -v COMP_WORDS ]]"},
    {R"(\bwait\s+-n\b)", "wait -n"},
    {R"(\{[A-Za-z_][A-Za-z0-9_]*\}[<>])", "exec {fd}<file"},
    {R"(\bBASHPID\b|\bglobstar\b|%\()", "shopt -s globstar"},
};

TEST(BashCompletionScript, UsesNoWordThatBash32Lacks) {
  std::ifstream file(source_dir + "/completions/velnor.bash");
  ASSERT_TRUE(file);
  std::vector<std::string> code;  // the script's lines, without comments
  for (std::string line; std::getline(file, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line[start] != '#') code.push_back(line);
  }
  ASSERT_FALSE(code.empty());
  for (const auto& [pattern, sample] : bash4_words) {
    const std::regex word(pattern);
    EXPECT_TRUE(std::regex_search(sample, word)) << pattern;
    for (const std::string& line : code) {
      EXPECT_FALSE(std::regex_search(line, word)) << "bash 3.2 lacks " << pattern << ": " << line;
    }
  }
}

// The hidden command itself: candidates on standard output, status 0, and nothing on standard
// error whatever fails, the diagnostic lines included.
TEST(CompleteCommand, NeverFailsAndNeverWritesToStandardError) {
  VelnorRunner velnor;
  velnor.set_env("VELNOR_DEBUG", "1");
  velnor.set_env("VELNOR_SERVER", "http://127.0.0.1:9");
  const std::vector<std::pair<std::vector<std::string>, Offer>> cases = {
      {{"__complete", "call", ""}, {}},  // not signed in
      {{"__complete", "--server"}, {"--server"}},
      {{"__complete", "--company"}, {"--company"}},
      {{"__complete", "--server", ""}, {}},
      {{"__complete", "--json", "lo"}, {"login", "logout"}},
  };
  for (const auto& [words, offer] : cases) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 0) << words.back();
    EXPECT_EQ(result.err, "") << words.back();
    EXPECT_EQ(sorted_lines(result.out), offer) << words.back();
  }
  velnor.set_env("VELNOR_KEY", "completion-test-key");  // signed in, but nobody answers
  const auto result = velnor.run({"__complete", "call", "search_records", "--"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(sorted_lines(result.out), with_options({"--input"}));
  // It is no command a person is shown.
  EXPECT_EQ(velnor.run({"help"}).out.find("__complete"), std::string::npos);
}

}  // namespace
}  // namespace velnor::test_support
