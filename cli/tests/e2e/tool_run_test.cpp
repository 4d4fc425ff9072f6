/*
 * Runs velnor as a person would and checks both ends: what it prints with which exit status, and
 * which JSON-RPC requests reach a fake service. ToolService joins the two by pointing a runner at
 * its own service, which hands out one catalogue and gives every other request a fixed result. A
 * successful run fetches the catalogue first, uses its schemas to turn words and flags into typed
 * arguments, and then sends the call. Table tests pass a WireCase to expect_calls for that path,
 * while the failure tests check how far a command got before it stopped.
 */
#include "json/json_writer.hpp"
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"

#include "support/json_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace velnor::test_support {
namespace {

using test_support::read_fixture;

// The schemas here decide the expected results below, so a change to a type, a required list or a
// property name changes typed arguments and whole error messages. Some gaps are deliberate test
// input: list_companies has no inputSchema, and get_workspace and list_documents have no company
// property.
const char* const catalogue_text = R"([
  {"name": "search_records", "inputSchema": {"type": "object", "properties": {
     "query": {"type": "string"}, "limit": {"type": "integer"}, "open": {"type": "boolean"},
     "price": {"type": "number"}, "tags": {"type": "array", "items": {"type": "string"}},
     "company": {"type": "string"}}, "required": ["query"]}},
  {"name": "get_record", "inputSchema": {"type": "object", "properties": {
     "table": {"type": "string"}, "record_id": {"type": "integer"}, "company": {"type": "string"}},
     "required": ["table", "record_id"]}},
  {"name": "list_documents", "inputSchema": {"type": "object", "properties": {
     "table": {"type": "string"}, "record_id": {"type": "integer"}}}},
  {"name": "get_workspace", "inputSchema": {"type": "object", "properties": {}}},
  {"name": "list_companies"},
  {"name": "list_tasks", "inputSchema": {"type": "object", "properties": {
     "open": {"type": "boolean"}, "company": {"type": "string"}}}},
  {"name": "list_my_time", "inputSchema": {"type": "object", "properties": {
     "week": {"type": "integer"}}}},
  {"name": "find_invoices", "inputSchema": {"type": "object", "properties": {
     "status": {"enum": ["open", "paid"]}, "company": {"type": "string"}}}}
])";

// A service that knows the catalogue above and answers every call with the given result.
class ToolService {
 public:
  // The default result makes velnor print "done", which expect_calls looks for. A test that passes
  // its own result has to check the output itself.
  explicit ToolService(Json result = read_fixture(R"({"content":[{"type":"text","text":"done"}]})"))
      : result_(std::move(result)) {
    // The handler holds this and reads result_ when a request arrives, so a ToolService has to
    // stay where it was built: a copied or moved one would leave the handler pointing at the old
    // object.
    service_.on("/api/mcp", [this](const RecordedRequest& request) {
      if (request.json().value("method", "") == "tools/list") {
        return catalogue_reply(read_fixture(catalogue_text));
      }
      // Whatever is not tools/list gets the result, even an unexpected method. A wrong request
      // therefore does not fail here; it shows only when a test compares methods() or
      // last_params().
      return Reply::rpc_result(result_);
    });
    velnor_.set_env("VELNOR_SERVER", service_.address());
    velnor_.set_env("VELNOR_KEY", "test-key");
  }

  VelnorRunner& velnor() { return velnor_; }
  // The methods in the order they arrived, with "?" for a request that names none, so that a
  // malformed request still takes its place in the comparison.
  [[nodiscard]] std::vector<std::string> methods() const {
    std::vector<std::string> seen;
    for (const auto& request : service_.requests_to("/api/mcp")) {
      seen.push_back(request.json().value("method", "?"));
    }
    return seen;
  }
  // The params of the last request, as they arrived on the wire.
  [[nodiscard]] Json last_params() const {
    // With no request at all this gives a null Json, as it does for a last request without params.
    const auto requests = service_.requests_to("/api/mcp");
    return requests.empty() ? Json() : requests.back().json().value("params", Json());
  }

 private:
  FakeService service_;
  Json result_;
  VelnorRunner velnor_;
};

// Compared as a whole, so a second catalogue request, a repeated call or the reverse order fails
// as surely as a missing call.
const std::vector<std::string> list_then_call = {"tools/list", "tools/call"};

// One command line with its extra environment, and the tool and arguments that must arrive for it.
struct WireCase {
  std::vector<std::string> words;
  std::map<std::string, std::string> env;
  std::string tool;
  std::string arguments;  // compact JSON, which tells 5 from 5.0
};

// Each case gets a new ToolService, so its variables do not carry over to the next case and
// methods() holds the requests of this run alone.
void expect_calls(const WireCase& wire) {
  ToolService tools;
  for (const auto& [name, value] : wire.env)
    tools.velnor().set_env(name, value);
  const auto result = tools.velnor().run(wire.words);
  const auto line = ::testing::PrintToString(wire.words);
  EXPECT_EQ(result.err, "") << line;
  EXPECT_EQ(result.out, "done\n") << line;
  EXPECT_EQ(result.status, 0) << line;
  EXPECT_EQ(tools.methods(), list_then_call) << line;
  const Json params = tools.last_params();
  EXPECT_EQ(params.value("name", ""), wire.tool) << line;
  // The comparison is of text, not of Json values, because 2 and 2.0 could be equal as numbers.
  // Expected texts list their keys alphabetically, whatever the order of the flags.
  EXPECT_EQ(to_compact_json(params.value("arguments", Json())), wire.arguments) << line;
}

// The property's type decides the value: --price=2 is a number and arrives as 2.0, --limit 5 is an
// integer and stays 5, --open needs no value, and each --tags adds an item. --record-id finds
// record_id, and -7 is taken as its value, not as a flag. Without a schema nothing can be typed or
// refused, so --anything 7 arrives as the string "7".
TEST(ToolRun, FlagsArriveAsTypedArguments) {
  const WireCase cases[] = {
      {{"call", "search_records", "--query", "acme", "--limit", "5", "--open", "--tags", "a",
        "--tags", "b", "--price=2"},
       {},
       "search_records",
       R"({"limit":5,"open":true,"price":2.0,"query":"acme","tags":["a","b"]})"},
      {{"call", "get_record", "--record-id", "-7", "--table", "jobs"},
       {},
       "get_record",
       R"({"record_id":-7,"table":"jobs"})"},
      // --input members go in unchanged; a later flag wins for its own key.
      {{"call", "search_records", "--input", R"({"query":"x","limit":"as given","extra":[1]})",
        "--query", "y", "--tags", "t"},
       {},
       "search_records",
       R"({"extra":[1],"limit":"as given","query":"y","tags":["t"]})"},
      {{"call", "list_companies", "--anything", "7"}, {}, "list_companies", R"({"anything":"7"})"},
      {{"call", "get_workspace"}, {}, "get_workspace", "{}"},
  };
  for (const auto& wire : cases)
    expect_calls(wire);
}

// The order is option, then variable, then what --input holds. An empty option is still a choice
// and sends "", so --company= overrides Env Co, whereas an empty variable leaves Inside in place.
// The schema has the last word: get_workspace declares no company, so even an explicit --company
// is dropped without an error.
TEST(ToolRun, CompanyComesFromTheOptionThenTheEnvironmentAndReplacesInput) {
  const std::string input = R"(--input={"query":"q","company":"Inside"})";
  const WireCase cases[] = {
      // No company chosen: what --input gave stays.
      {{"call", "search_records", input},
       {},
       "search_records",
       R"({"company":"Inside","query":"q"})"},
      {{"call", "search_records", input},
       {{"VELNOR_COMPANY", "Env Co"}},
       "search_records",
       R"({"company":"Env Co","query":"q"})"},
      {{"call", "search_records", input, "--company", "Option Co"},
       {{"VELNOR_COMPANY", "Env Co"}},
       "search_records",
       R"({"company":"Option Co","query":"q"})"},
      {{"--company=", "call", "search_records", input},
       {{"VELNOR_COMPANY", "Env Co"}},
       "search_records",
       R"({"company":"","query":"q"})"},
      // An empty variable is no choice.
      {{"call", "search_records", input},
       {{"VELNOR_COMPANY", ""}},
       "search_records",
       R"({"company":"Inside","query":"q"})"},
      // A tool without a company parameter never receives one.
      {{"whoami", "--company", "Option Co"}, {{"VELNOR_COMPANY", "Env Co"}}, "get_workspace", "{}"},
      {{"call", "list_documents", "--table", "t"},
       {{"VELNOR_COMPANY", "Env Co"}},
       "list_documents",
       R"({"table":"t"})"},
  };
  for (const auto& wire : cases)
    expect_calls(wire);
}

// --input @file and --input - spare a shell's quoting: the object comes from a file (UTF-8, with a
// byte-order mark as Windows editors write it) or from standard input.
TEST(ToolRun, InputComesFromAFileOrStandardInput) {
  const TempDir folder;
  const std::string file = (folder.path() / "caf\xC3\xA9 query.json").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before velnor opens it. A \x escape takes in every hex digit that follows; here each one ends
  // because the next character is not such a digit, which an edit to the text must preserve.
  std::ofstream(file, std::ios::binary)
      << "\xEF\xBB\xBF{\"query\": \"M\xC3\xBCller & Sons | \\\"Ltd\\\"\",\r\n \"limit\": 2}\r\n";
  const std::string piped = (folder.path() / "piped.json").string();
  std::ofstream(piped, std::ios::binary) << R"({"query": "from a pipe", "tags": ["a"]})";
  // The limit of 2 in the file gives way to --limit 3, while the query comes through with its
  // umlaut, ampersand, pipe and quotes intact.
  const std::string expected_file_arguments =
      "{\"limit\":3,\"query\":\"M\xC3\xBCller & Sons | \\\"Ltd\\\"\"}";

  ToolService from_file;
  auto result =
      from_file.velnor().run({"call", "search_records", "--input", "@" + file, "--limit", "3"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(from_file.methods(), list_then_call);
  EXPECT_EQ(to_compact_json(from_file.last_params().value("arguments", Json())),
            expected_file_arguments);

  ToolService from_pipe;
  result = from_pipe.velnor().run_with_input({"search", "--input", "-", "--tags", "b"}, piped);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // A list flag adds to the list from --input instead of replacing it: ["a"] and --tags b give
  // ["a","b"]. The query in the object also meets search's need for one, so no words are given.
  EXPECT_EQ(to_compact_json(from_pipe.last_params().value("arguments", Json())),
            R"({"query":"from a pipe","tags":["a","b"]})");

  // A file that is not there ends the command with one line that names it; nothing is called.
  ToolService missing;
  const std::string absent = (folder.path() / "absent.json").string();
  result = missing.velnor().run({"call", "search_records", "--input=@" + absent});
  EXPECT_EQ(result.status, 1);
  // Only the start is compared, because the reason after the path is not fixed here.
  EXPECT_TRUE(result.err.starts_with("--input could not read " + absent + ": ")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  // The catalogue is fetched before the input is read, so that one request is expected even though
  // the command fails.
  EXPECT_EQ(missing.methods(), std::vector<std::string>{"tools/list"});
}

// Standard input is taken up to 10 MiB and not a byte more, however the reads split it.
TEST(ToolRun, StandardInputIsTakenUpToItsLimitExactly) {
  const TempDir folder;
  constexpr std::size_t limit = 10 * 1024 * 1024;
  const std::string object = R"({"query":"at the limit"})";
  for (const std::size_t size : {limit, limit + 1}) {
    SCOPED_TRACE(size);
    const std::string piped = (folder.path() / "piped.json").string();
    // Spaces after a JSON object are allowed, so padding changes the size but not the meaning: the
    // 24-byte object gets 10,485,736 spaces to reach 10,485,760 bytes, and one more in the second
    // round. Opening the file again empties it first.
    std::ofstream(piped, std::ios::binary) << object << std::string(size - object.size(), ' ');
    // Checks the input itself, since a file cut short, by a full disk for example, would no longer
    // test the boundary.
    ASSERT_EQ(std::filesystem::file_size(piped), size);
    ToolService tools;
    const auto result = tools.velnor().run_with_input({"search", "--input", "-"}, piped);
    if (size == limit) {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(to_compact_json(tools.last_params().value("arguments", Json())),
                R"({"query":"at the limit"})");
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "--input could not read standard input: it is larger than 10 MiB.\n");
      EXPECT_EQ(tools.methods(), std::vector<std::string>{"tools/list"});
    }
  }
}

// Shortcuts fill named properties from plain words, and these are typed like flags: the 12 after
// invoices becomes the integer record_id. search joins its words with a space into one query, and
// takes -x as a query, not as an unknown flag.
TEST(ToolRun, EachShortcutRunsItsTool) {
  const WireCase cases[] = {
      {{"whoami"}, {}, "get_workspace", "{}"},
      {{"workspace"}, {}, "get_workspace", "{}"},
      {{"companies"}, {}, "list_companies", "{}"},
      {{"search", "acme", "corp"}, {}, "search_records", R"({"query":"acme corp"})"},
      {{"search", "smith", "--limit", "5"}, {}, "search_records", R"({"limit":5,"query":"smith"})"},
      {{"search", "-x"}, {}, "search_records", R"({"query":"-x"})"},
      {{"record", "invoices", "12"}, {}, "get_record", R"({"record_id":12,"table":"invoices"})"},
      {{"docs", "jobs", "7"}, {}, "list_documents", R"({"record_id":7,"table":"jobs"})"},
      {{"tasks", "--open"}, {}, "list_tasks", R"({"open":true})"},
      {{"time", "--week=3"}, {}, "list_my_time", R"({"week":3})"},
      {{"invoices", "--status", "paid"}, {}, "find_invoices", R"({"status":"paid"})"},
  };
  for (const auto& wire : cases)
    expect_calls(wire);
}

// These mistakes can be found only with the schemas, so the catalogue is requested but tools/call
// must never follow. A word after a flag's value is refused, not added to the query, and tool
// names are matched with their case. A bad positional word is reported under the property it
// fills, as with twelve and --record_id.
TEST(ToolRun, AWrongFlagSendsOnlyTheCatalogueRequest) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"call", "search_records", "--query", "a", "--bogus", "1"},
       "search_records has no --bogus. It takes --company, --limit, --open, --price, --query, "
       "--tags."},
      {{"call", "search_records", "--input", R"({"query":"x"})", "--json-not"},
       "search_records has no --json-not. It takes --company, --limit, --open, --price, --query, "
       "--tags."},
      {{"search", "--limit", "5", "smith"},
       "Put each value after its name, such as --company \"smith\". search_records takes "
       "--company, --limit, --open, --price, --query, --tags."},
      {{"record", "invoices", "twelve"}, "--record_id takes a whole number, not \"twelve\"."},
      {{"record"}, "get_record needs --table and --record_id."},
      {{"search", "--limit", "5"}, "search_records needs --query."},
      {{"invoices", "--status", "late"}, "--status is one of open, paid."},
      {{"call", "Search_Records"},
       "Velnor has no tool called Search_Records, or this sign in may not use it. See them all "
       "with: velnor tools"},
  };
  for (const auto& [words, message] : cases) {
    ToolService tools;
    const auto result = tools.velnor().run(words);
    const auto line = ::testing::PrintToString(words);
    EXPECT_EQ(result.status, 1) << line;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_EQ(result.err, message + "\n") << line;
    EXPECT_EQ(tools.methods(), std::vector<std::string>{"tools/list"}) << line;
  }
}

// No VELNOR_KEY is set. Mistakes visible without a catalogue are reported first; whatever needs
// one stops at the missing sign-in. So call search_records, which lacks its query, gets the
// sign-in message and not the one about --query.
TEST(ToolRun, WordsAreCheckedBeforeTheCredential) {
  FakeService service;
  VelnorRunner velnor;
  velnor.set_env("VELNOR_SERVER", service.address());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"call"}, "Name the tool to run, such as: velnor call search_records --query smith"},
      {{"tasks", "mine"}, "This command takes no words, only flags. \"mine\" was not expected."},
      {{"search", "acme"},
       "You are not signed in to Velnor on this computer. Sign in with: velnor login"},
      {{"call", "search_records"},
       "You are not signed in to Velnor on this computer. Sign in with: velnor login"},
  };
  for (const auto& [words, message] : cases) {
    const auto result = velnor.run(words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, message + "\n");
  }
  // Checked once after the loop, as none of the commands may have sent anything, not even the
  // catalogue request.
  EXPECT_TRUE(service.requests().empty());
}

TEST(ToolRun, AResultThatReportsAnErrorGoesToStandardErrorWithStatusOne) {
  const Json failed = read_fixture(R"({"content":[{"type":"text","text":"No such table."},
                                          {"type":"image","mimeType":"image/png"}],
                              "isError":true})");
  ToolService tools(failed);
  auto result = tools.velnor().run({"record", "nope", "1"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // Parts are set apart by a blank line, and the picture is replaced by a note with its type, so
  // binary data does not reach the stream.
  EXPECT_EQ(result.err, "No such table.\n\n(A picture, image/png. Add --json to get it.)\n");

  result = tools.velnor().run({"record", "nope", "1", "--json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // With --json a failed result still goes to standard error, so a program reading standard output
  // never takes it for an answer. The whole object is kept, isError included.
  EXPECT_EQ(result.err, R"({
  "content": [
    {
      "text": "No such table.",
      "type": "text"
    },
    {
      "mimeType": "image/png",
      "type": "image"
    }
  ],
  "isError": true
}
)");
}

// structuredContent must survive beside content, and a result without isError goes to standard
// output with status 0.
TEST(ToolRun, JsonPrintsTheWholeResult) {
  const Json answer =
      read_fixture(R"({"content":[{"type":"text","text":"x"}],"structuredContent":{"n":1}})");
  ToolService tools(answer);
  const auto result = tools.velnor().run({"tasks", "--json"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, R"({
  "content": [
    {
      "text": "x",
      "type": "text"
    }
  ],
  "structuredContent": {
    "n": 1
  }
}
)");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace velnor::test_support
