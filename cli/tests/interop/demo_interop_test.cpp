// velnor against the demo service, which is built on the official MCP SDK: an MCP server that
// this project did not write. Each test starts its own service, so data that one test changes
// never reaches another.

#include "interop/demo_service.hpp"
#include "interop/demo_sign_in.hpp"
#include "json/owned_json.hpp"
#include "support/run_velnor.hpp"
#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace velnor::test_support {
namespace {

// One command line and the text it must print. Which stream the text belongs to is up to the test:
// expect_outputs compares it with standard output, while the tool error test binds the same field
// as err and compares it with standard error.
struct Case {
  std::vector<std::string> words;
  std::string out;
};

// The system clock cut down to whole seconds since its epoch. It is unsigned and 64 bits wide, so
// it compares with the expires_at of a stored sign-in without a sign conversion.
std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// Puts one space between words and none before the first, because text is still empty then. It
// serves failure messages only: nothing is quoted, so a word that holds spaces cannot be told from
// several words.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words)
    text += (text.empty() ? "" : " ") + word;
  return text;
}

// GoogleTest builds a new fixture object for each test, so a variable that one test sets on
// velnor_ is gone in the next. Within one test both the environment and the service's data carry
// over from command to command, and some tests count on that order.
class DemoInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty reason means that the service can be started. When SetUp ends here, service_ is
    // still null, so a derived SetUp has to check the outcome before it goes on.
    if (const auto reason = DemoService::missing_reason(); !reason.empty())
      VELNOR_SKIP_UNLESS_CI(reason);
    // options() is virtual and is called from SetUp, when the whole object exists, so a derived
    // fixture's override takes effect. Called from this class's constructor, it would give the
    // empty list below.
    service_ = std::make_unique<DemoService>("interop-demo-key", options());
    velnor_.set_env("VELNOR_SERVER", service_->address());
    velnor_.set_env("VELNOR_KEY", service_->key());
  }
  // Extra arguments for starting the service. An override replaces the list of its parent fixture
  // and does not add to it.
  virtual std::vector<std::string> options() const { return {}; }

  // Runs with the environment velnor_ holds at that moment, so set_env or unset_env between two
  // calls affects only the later ones.
  RunResult run(const std::vector<std::string>& words) const { return velnor_.run(words); }

  // Runs each case and expects exactly its output on standard output and nothing else.
  void expect_outputs(const std::vector<Case>& cases) const {
    // The cases run in the order given against one service, so a later case may use what an
    // earlier one made. The checks are EXPECT, not ASSERT, so a failing case does not hide the
    // ones after it; the joined words in the message tell which case failed.
    for (const auto& [words, out] : cases) {
      const auto result = run(words);
      EXPECT_EQ(result.status, 0) << joined(words) << "\n" << result.err;
      EXPECT_EQ(result.out, out) << joined(words);
      EXPECT_EQ(result.err, "") << joined(words);
    }
  }

  // Held by pointer because the service can only start in SetUp, once the check for missing parts
  // has passed and options() can be asked. It is declared before velnor_, so it is destroyed after
  // it.
  std::unique_ptr<DemoService> service_;
  VelnorRunner velnor_;
};

// The whole answer for the first company under the demo key. Later tests compare against it to
// show that a company set in the environment, or one kept with a stored sign-in, was not applied.
const std::string workspace_text =
    "You are Sam Carter <sam@northwind-joinery.example>, signed in with the demo key.\n"
    "Company: Northwind Joinery, Leeds.\n"
    "Its records: customers (Clients), projects (Jobs), invoices (Invoices).\n"
    "You can also work in: Harbour Lane Bakery.\n";

// The title column starts two spaces after the longest name that is printed, so its place changes
// with the filter. In the full list the longest names have 14 letters and get_workspace, with 13,
// gets three spaces; narrowed by "Your" it is the longest itself and gets two.
TEST_F(DemoInterop, ToolsListsTheCatalogueAndNarrowsItByAWord) {
  // Descriptions count only when no name or title matches: search_records mentions invoices in its
  // description, yet the word "invoice" lists find_invoices alone. A word that matches nothing is
  // no error either, since expect_outputs wants status 0 and an empty standard error.
  expect_outputs({
      {{"tools"},
       "get_workspace   Your workspace\n"
       "list_companies  Companies you can reach\n"
       "search_records  Find records\n"
       "get_record      One record\n"
       "list_documents  A record's documents\n"
       "list_tasks      Your tasks\n"
       "list_my_time    Your time this week\n"
       "find_invoices   Find invoices\n"
       "sales_chart     Sales chart\n"
       "create_task     Add a task\n"
       "complete_task   Mark a task done\n"
       "log_time        Record time\n"
       "update_record   Change a record\n"
       "\n"
       "13 tools. See what one takes with: velnor help <tool>\n"},
      {{"tools", "invoice"},
       "find_invoices  Find invoices\n\n1 tools. See what one takes with: velnor help <tool>\n"},
      {{"tools", "Your"},
       "get_workspace  Your workspace\n"
       "list_tasks     Your tasks\n"
       "list_my_time   Your time this week\n"
       "\n"
       "3 tools. See what one takes with: velnor help <tool>\n"},
      // A hyphen in the word stands for the underscore of a name.
      {{"tools", "my-time"},
       "list_my_time  Your time this week\n\n1 tools. See what one takes with: velnor help "
       "<tool>\n"},
      // No name or title says picture, so the descriptions are searched.
      {{"tools", "picture"},
       "sales_chart  Sales chart\n\n1 tools. See what one takes with: velnor help <tool>\n"},
      {{"tools", "payroll"}, "No tool matches \"payroll\". See them all with: velnor tools\n"},
  });
}

// Parameters appear in alphabetical order, so create_task shows company first and title last
// although title is the needed one. The closing sentence about changing something appears for
// create_task and update_record, and the exact comparison proves it absent for the two tools that
// only read.
TEST_F(DemoInterop, HelpShowsATool) {
  expect_outputs({
      {{"help", "create_task"},
       "create_task: Add a task\n"
       "\n"
       "Adds a task to your list.\n"
       "\n"
       "Takes:\n"
       "  --company (text) The company to work in, by name or short id. Your first company when "
       "left out.\n"
       "  --due (text) The day it is due, as YYYY-MM-DD.\n"
       "  --estimate_hours (number) How long you think it takes.\n"
       "  --priority (text) normal when left out. One of low, normal, high.\n"
       "  --tags (list) Labels; give the flag once per label.\n"
       "  --title (text, needed) What is to be done.\n"
       "\n"
       "This changes something in Velnor.\n"},
      {{"help", "search_records"},
       "search_records: Find records\n"
       "\n"
       "Finds customers, jobs, orders and invoices by name, number, contact or town.\n"
       "\n"
       "Takes:\n"
       "  --company (text) The company to work in, by name or short id. Your first company when "
       "left out.\n"
       "  --limit (whole number) At most this many records (10 when left out).\n"
       "  --query (text, needed) Words to look for.\n"
       "  --table (text) Look only in this table. One of customers, projects, orders, invoices.\n"},
      {{"help", "update_record"},
       "update_record: Change a record\n"
       "\n"
       "Changes fields of one record. Give the new values as a JSON object.\n"
       "\n"
       "Takes:\n"
       "  --company (text) The company to work in, by name or short id. Your first company when "
       "left out.\n"
       "  --fields (JSON, needed) The fields to change, such as {\"phone\": \"0113 496 0999\"}.\n"
       "  --record_id (text, needed) The record's number.\n"
       "  --table (text, needed) The table, such as customers.\n"
       "\n"
       "This changes something in Velnor.\n"},
      {{"help", "list_companies"},
       "list_companies: Companies you can reach\n"
       "\n"
       "Every company this sign in reaches, with its short id.\n"
       "\n"
       "Takes nothing.\n"},
  });
  // The tool exists as create_task, so this shows that capitals matter in a tool's name. The
  // refusal goes to standard error with status 1.
  const auto missing = run({"help", "Create_Task"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "Velnor has no tool called Create_Task, or this sign in may not use it. See them all "
            "with: velnor tools\n");
}

// Hyphens in a flag stand for the underscores of the parameter, so --estimate-hours fills
// estimate_hours. The fixed number #5 holds because every run of this test begins with the
// service's starting data.
TEST_F(DemoInterop, CallTurnsFlagsIntoEveryKindOfParameter) {
  // The order matters: the second case completes task 5, which the first one adds. In the last
  // case --limit 1 cuts the rows but not the count, so the text says 2 found above a single row.
  // --min-total=1000 shows the form with an equals sign, and the draft of 1200.00 passes that
  // minimum.
  expect_outputs({
      // text, enum, number, a list built from a repeated flag
      {{"call", "create_task", "--title", "Fit the oak handrail", "--priority", "high",
        "--estimate-hours", "2.5", "--tags", "P-7", "--tags", "stairs", "--due", "2026-12-18"},
       "Added task #5 in Northwind Joinery: Fit the oak handrail (priority high, due 2026-12-18, "
       "about 2.5 h, tags P-7, stairs).\n"},
      // a whole number the service's schema checks as an integer
      {{"call", "complete_task", "--task-id", "5"}, "Task #5 is done: Fit the oak handrail.\n"},
      // a boolean given a value, and a number written without a fraction
      {{"call", "log_time", "--project", "P-8", "--hours", "2", "--billable", "false"},
       "Recorded 2.00 h on P-8 in Northwind Joinery (not billable).\n"},
      // a JSON object
      {{"call", "update_record", "--table", "customers", "--record-id", "C-103", "--fields",
        "{\"phone\": \"01904 496 0999\"}"},
       "Changed phone of customers C-103 in Northwind Joinery.\n"},
      {{"call", "search_records", "--input", "{\"query\": \"oak\", \"table\": \"projects\"}"},
       "1 found in Northwind Joinery:\nprojects  P-7  Oak staircase, Smith house\n"},
      {{"call", "find_invoices", "--min-total=1000", "--status", "draft"},
       "Northwind Joinery:\nINV-1044  draft     GBP 1200.00  Smith Family\n"
       "1 invoice, GBP 1200.00 in all.\n"},
      {{"search", "smith", "--limit", "1"},
       "2 found in Northwind Joinery:\ncustomers  C-102  Smith Family\n"},
  });

  // The changes reached the service's data.
  const auto record = run({"record", "customers", "C-103"});
  // A separate command reads the record back, so an update that was only reported and not kept
  // would fail here.
  EXPECT_NE(record.out.find("phone: 01904 496 0999\n"), std::string::npos) << record.out;
  const auto tasks = run({"tasks", "--status", "done"});
  // Both words in the brackets come from earlier cases: high from create_task and done from
  // complete_task.
  EXPECT_NE(tasks.out.find("Fit the oak handrail  [high, done]"), std::string::npos) << tasks.out;
  // A boolean flag on its own means true.
  const auto billable = run({"time", "--billable-only"});
  EXPECT_EQ(billable.status, 0);
  // The 2 hours recorded on P-8 above were not billable and must not count. The total and the
  // absence of any "not billable" row are checked together, so a flag that was accepted but
  // ignored would show.
  EXPECT_NE(billable.out.find("Total: 8.50 h\n"), std::string::npos) << billable.out;
  EXPECT_EQ(billable.out.find("not billable"), std::string::npos) << billable.out;

  // Wrong flags are caught before the tool is called.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"call", "get_record", "--table", "invoices"}, "get_record needs --record_id.\n"},
      {{"call", "list_tasks", "--status", "later"}, "--status is one of open, done, all.\n"},
      {{"call", "complete_task", "--task-id", "1.5"},
       "--task_id takes a whole number, not \"1.5\".\n"},
  };
  // The messages name the parameter as the tool spells it: --task-id was typed, but the text says
  // --task_id.
  for (const auto& [words, err] : refused) {
    const auto result = run(words);
    EXPECT_EQ(result.status, 1) << joined(words);
    EXPECT_EQ(result.err, err) << joined(words);
  }
}

TEST_F(DemoInterop, EachShortcutRunsItsTool) {
  // The service's address is known only once it has started, so the file links, and with them the
  // table of cases, are put together inside the test.
  const std::string files = service_->address() + "/files/northwind/projects/P-7/";
  // Each entry holds the words typed, the tool that must run for them and the exact output. The
  // tool is checked apart from the output, through the service's log.
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
      {{"whoami"}, "get_workspace", workspace_text},
      {{"workspace"}, "get_workspace", workspace_text},
      {{"companies"},
       "list_companies",
       "northwind  Northwind Joinery, Leeds (first)\nharbour  Harbour Lane Bakery, Whitby\n"},
      {{"search", "smith"},
       "search_records",
       "2 found in Northwind Joinery:\ncustomers  C-102  Smith Family\n"
       "projects  P-7  Oak staircase, Smith house\n"},
      {{"search", "oak", "staircase"},
       "search_records",
       "1 found in Northwind Joinery:\nprojects  P-7  Oak staircase, Smith house\n"},
      {{"record", "invoices", "INV-1042"},
       "get_record",
       "Northwind Joinery, invoices INV-1042\nid: INV-1042\nname: Staircase, first stage\n"
       "customer: C-102 (Smith Family)\ntotal: GBP 3150.50\nstatus: sent\ndue: 2026-12-20\n"
       "month: Nov\n"},
      {{"docs", "projects", "P-7"},
       "list_documents",
       "2 documents of projects P-7:\n\n(A file: " + files +
           "staircase-drawing.txt. Add --json to get it.)\n\n(A file: " + files +
           "timber-order.csv. Add --json to get it.)\n"},
      {{"invoices", "--status", "overdue"},
       "find_invoices",
       "Northwind Joinery:\nINV-1043  overdue    GBP 980.00  Corner Café Ltd\n"
       "1 invoice, GBP 980.00 in all.\n"},
  };
  for (const auto& [words, tool, out] : cases) {
    // The line break at the end makes the tool's name match as a whole and not as the beginning of
    // a longer one.
    const std::string line = "POST /api/mcp 200 tools/call " + tool + "\n";
    // Some tools run more than once in this loop, so finding the line is not enough. After whoami
    // the count for get_workspace is 1, and workspace must bring it to 2; without the count, the
    // line left by whoami would pass for both.
    const auto before = service_->log_count(line);
    const auto result = run(words);
    EXPECT_EQ(result.status, 0) << joined(words) << "\n" << result.err;
    EXPECT_EQ(result.out, out) << joined(words);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(service_->wait_for_log(line, before + 1)) << joined(words) << " ran " << tool;
  }

  // The two shortcuts whose days follow the calendar.
  const auto tasks = run({"tasks"});
  EXPECT_EQ(tasks.status, 0);
  // Due days move with the calendar, so the test checks only the parts around them: the heading,
  // the number of the first task and one row from its title on.
  EXPECT_TRUE(tasks.out.starts_with("Northwind Joinery:\n#3  ")) << tasks.out;
  EXPECT_NE(tasks.out.find("  Chase payment of INV-1043  [high]\n"), std::string::npos);
  EXPECT_EQ(tasks.out.find("[low, done]"), std::string::npos) << "only open tasks by default";
  const auto time = run({"time"});
  EXPECT_EQ(time.status, 0);
  // Here nothing has been recorded yet, so 10.00 h is the total of the starting data, billable or
  // not. Only the end of the output is fixed, because the rows carry days.
  EXPECT_TRUE(time.out.ends_with("\nTotal: 10.00 h\n")) << time.out;
  EXPECT_TRUE(service_->wait_for_log("tools/call list_my_time\n"));

  // Plain words given to a shortcut without parameters never reach the service.
  const auto extra = run({"tasks", "mine"});
  EXPECT_EQ(extra.status, 1);
  EXPECT_EQ(extra.err, "This command takes no words, only flags. \"mine\" was not expected.\n");
}

// Text is printed as it is, and a picture becomes one line naming its type. The amounts have to
// agree with the demo invoices used in other tests: 4130.50 for Nov is the 3150.50 of INV-1042
// plus the 980.00 of INV-1043, and 1200.00 for Dec equals INV-1044.
TEST_F(DemoInterop, PicturesAndFilesAreNamedInText) {
  expect_outputs({{{"call", "sales_chart", "--months", "2"},
                   "Northwind Joinery, invoiced per month: Nov GBP 4130.50, Dec GBP 1200.00.\n\n"
                   "(A picture, image/png. Add --json to get it.)\n"}});
}

// The option works before or after the command, with a space or an equals sign, and takes the full
// name or the short id. Customer A-1 shows that the search really ran in the other company, since
// the first company answers smith with C-102.
TEST_F(DemoInterop, CompanyOptionAndEnvironmentChooseTheCompany) {
  expect_outputs({
      {{"--company", "Harbour Lane Bakery", "search", "smith"},
       "1 found in Harbour Lane Bakery:\ncustomers  A-1  Smith's Deli\n"},
      {{"search", "smith", "--company=harbour"},
       "1 found in Harbour Lane Bakery:\ncustomers  A-1  Smith's Deli\n"},
      // A tool without a company parameter is not sent one.
      {{"--company", "harbour", "companies"},
       "northwind  Northwind Joinery, Leeds (first)\nharbour  Harbour Lane Bakery, Whitby\n"},
  });
  velnor_.set_env("VELNOR_COMPANY", "harbour");
  const auto from_environment = run({"whoami"});
  EXPECT_NE(from_environment.out.find("Company: Harbour Lane Bakery, Whitby.\n"), std::string::npos)
      << from_environment.out;
  // VELNOR_COMPANY is still harbour here, so getting the first company's text proves that the
  // option beats the environment.
  const auto option_wins = run({"--company", "northwind", "whoami"});
  EXPECT_EQ(option_wins.out, workspace_text);

  // A wrong name stops the command. It falls back neither to the harbour still set in the
  // environment nor to the first company.
  const auto unknown = run({"--company", "Nowhere Ltd", "whoami"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "You have no company called \"Nowhere Ltd\". You can reach: Northwind Joinery, Harbour "
            "Lane Bakery.\n");
}

TEST_F(DemoInterop, JsonPrintsTheServicesWholeAnswer) {
  const auto invoices = run({"invoices", "--status", "overdue", "--json"});
  // The checks that guard later steps are ASSERT: the parsed value is used below and must not be
  // touched when there is none.
  ASSERT_EQ(invoices.status, 0) << invoices.err;
  ASSERT_TRUE(invoices.out.ends_with("}\n"));
  const auto result = read_json(invoices.out);
  ASSERT_TRUE(result.has_value()) << invoices.out;
  // Both sides are compared as parsed JSON, so spacing and the order of keys do not matter, but
  // one extra field would fail. In the raw string \n stays two characters, which the JSON parser
  // then turns into a line break.
  EXPECT_EQ(*result, Json::parse(R"({"content": [{"type": "text", "text":
      "Northwind Joinery:\nINV-1043  overdue    GBP 980.00  Corner Café Ltd\n1 invoice, GBP 980.00 in all."}]})"));

  const auto chart = read_json(run({"call", "sales_chart", "--json"}).out);
  ASSERT_TRUE(chart.has_value());
  // Item 0 is the text and item 1 the picture. This is a reference into chart, so chart has to
  // stay alive and unchanged while it is used.
  const Json& picture = chart->at("content").at(1);
  EXPECT_EQ(picture.at("type"), "image");
  EXPECT_EQ(picture.at("mimeType"), "image/png");
  EXPECT_TRUE(picture.at("data").get<std::string>().starts_with("iVBORw0KGgo")) << "a PNG";

  // With --json the list is an array of whole tool entries, still narrowed by the word. The option
  // is accepted before the command as well as after it.
  const auto tools = read_json(run({"--json", "tools", "invoice"}).out);
  ASSERT_TRUE(tools.has_value());
  ASSERT_EQ(tools->size(), 1U);
  EXPECT_EQ(tools->at(0).at("name"), "find_invoices");
  // The schema keeps the service's own spelling, min_total, where the command line also takes
  // --min-total.
  EXPECT_EQ(tools->at(0).at("inputSchema").at("properties").at("min_total").at("type"), "number");

  const auto help = read_json(run({"help", "log_time", "--json"}).out);
  ASSERT_TRUE(help.has_value());
  EXPECT_EQ(help->at("annotations").at("readOnlyHint"), false);
  // JSON arrays compare in order, so this also fixes project before hours.
  EXPECT_EQ(help->at("inputSchema").at("required"), Json::parse(R"(["project", "hours"])"));
}

// The second field of Case holds the expected standard error here. Standard output must stay
// empty, so a script that reads it never takes an error for an answer.
TEST_F(DemoInterop, ToolErrorsGoToStandardErrorWithStatusOne) {
  const std::vector<Case> cases = {
      {{"record", "invoices", "INV-9999"},
       "Northwind Joinery has no record \"INV-9999\" in invoices. Find one with "
       "search_records.\n"},
      {{"call", "log_time", "--project", "P-7", "--hours", "30"},
       "Hours must be more than 0 and at most 24, not 30.\n"},
      {{"call", "complete_task", "--task-id", "77"},
       "Northwind Joinery has no task #77. See them with list_tasks.\n"},
  };
  for (const auto& [words, err] : cases) {
    const auto result = run(words);
    EXPECT_EQ(result.status, 1) << joined(words);
    EXPECT_EQ(result.out, "") << joined(words);
    EXPECT_EQ(result.err, err) << joined(words);
  }

  // The SDK itself refuses arguments that break the tool's schema, as a tool error too.
  const auto empty_title = run({"call", "create_task", "--title="});
  // --title= gives an empty text, which counts as a value, so velnor's own check for needed flags
  // lets it through and the service does the refusing. Only the start of the message is compared,
  // as the rest is the SDK's wording.
  EXPECT_EQ(empty_title.status, 1);
  EXPECT_TRUE(empty_title.err.starts_with("MCP error -32602: Input validation error"))
      << empty_title.err;

  const auto as_json = run({"record", "invoices", "INV-9999", "--json"});
  EXPECT_EQ(as_json.status, 1);
  // --json changes the form of an error but not its place: the whole answer, with isError set,
  // goes to standard error.
  EXPECT_EQ(as_json.out, "");
  const auto result = read_json(as_json.err);
  ASSERT_TRUE(result.has_value()) << as_json.err;
  EXPECT_EQ(result->at("isError"), true);
}

TEST_F(DemoInterop, AWrongKeyIsRefused) {
  // Replaces the good key that SetUp put in the environment.
  velnor_.set_env("VELNOR_KEY", "not-the-demo-key");
  // A listing, a shortcut and a help page are all tried, because each must end in the same refusal
  // whatever it wanted from the service.
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"tools"}, {"search", "smith"}, {"help", "get_record"}}) {
    const auto result = run(words);
    EXPECT_EQ(result.status, 1) << joined(words);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Velnor did not accept the key in VELNOR_KEY. Make a new one in Velnor, under AI.\n");
  }
  // Waiting for the 401 first gives the next check its meaning: the log has then recorded a
  // refused request, and still no tool was called.
  EXPECT_TRUE(service_->wait_for_log("POST /api/mcp 401"));
  EXPECT_EQ(service_->log().find("tools/call"), std::string::npos);
}

// A sign-in made through the service's own OAuth endpoints, kept in the real keychain, whose
// access tokens live a minute: less than the two minutes velnor keeps in hand, so it renews before
// every request, yet far longer than any command takes, so no token runs out by itself on a slow
// machine. A test that needs an ended token tells the service to end it.
class DemoSignInInterop : public DemoInterop {
 protected:
  void SetUp() override {
    DemoInterop::SetUp();
    // A skip or fatal failure in the parent's SetUp returns only from that function. Without this
    // check the code below would carry on with a fixture that was never made ready.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!keychain_session_available()) {
      VELNOR_SKIP_UNLESS_CI(
          "needs the private keychain session: run through scripts/with-keychain.sh");
    }
    // A key in the environment wins over a stored sign-in, as the last step of the renewal test
    // shows, so it has to go before the keychain can come into play.
    velnor_.unset_env("VELNOR_KEY");
    // The test process and velnor must reach the same keychain: the tests store and look up
    // entries themselves and expect velnor to see and change them.
    velnor_.inherit_env("DBUS_SESSION_BUS_ADDRESS");
    velnor_.inherit_env("XDG_RUNTIME_DIR");
  }
  std::vector<std::string> options() const override {
    return {"--token-lifetime", std::to_string(token_lifetime_seconds), "--test-controls"};
  }
  // The expected logs depend on this staying under 120 seconds. With 180, for example, a fresh
  // token would be kept and the repeated refresh_token lines would not appear. It also bounds the
  // expires_at check.
  static constexpr std::uint64_t token_lifetime_seconds = 60;
};

TEST_F(DemoSignInInterop, AnEndedTokenIsRenewedAndTheRefreshTokenRotates) {
  // Sign-ins are kept in the keychain under the service's address.
  const std::string account = service_->address();
  const DemoSignIn first = sign_in_through(*service_);
  // The stored sign-in claims an hour, so velnor sends the token as it is; the service has
  // been told to end it and answers 401, which leads to a renewal and a resend.
  keychain_store(account, saved_text(first, now_seconds() + 3600));
  ASSERT_TRUE(end_access_tokens(*service_));
  // The count below must include this line. If it were written later, it would turn up at the head
  // of the first command's lines.
  ASSERT_TRUE(service_->wait_for_log("POST /debug/end-tokens 200 access tokens ended"));
  const std::size_t signed_in = service_->log_lines().size();

  const auto renewed = run({"whoami"});
  ASSERT_EQ(renewed.status, 0) << renewed.err;
  EXPECT_NE(renewed.out.find("signed in with a browser sign in (everyday work).\n"),
            std::string::npos)
      << renewed.out;
  ASSERT_TRUE(service_->wait_for_log("tools/call get_workspace"));
  // Every renewed token lives a minute, less than the two minutes velnor keeps in hand, so it
  // renews again before each later request too.
  const std::vector<std::string> first_command = {
      "POST /api/mcp 401 no valid bearer token",
      "POST /api/mcp/oauth/token 200 refresh_token granted",
      "POST /api/mcp/oauth/token 200 refresh_token granted",
      "POST /api/mcp 200 tools/list",
      "POST /api/mcp/oauth/token 200 refresh_token granted",
      "POST /api/mcp 200 tools/call get_workspace",
  };
  // Three renewals for one command: the 401 causes the first, the new token has at most 60 of the
  // wanted 120 seconds left and causes the second before the resend, and the tool call needs the
  // third. Starting at signed_in leaves out the lines of the sign-in itself.
  EXPECT_EQ(service_->log_lines(signed_in), first_command);

  const std::string stored = keychain_lookup(account);
  const auto record = read_json(stored);
  ASSERT_TRUE(record.has_value()) << "stored text is not JSON";
  EXPECT_EQ(record->at("client_id"), first.client_id);
  EXPECT_NE(record->at("access_token"), first.access_token);
  EXPECT_NE(record->at("refresh_token"), first.refresh_token);
  // The stored time was set before this moment, so it can be at most now plus 60. The entry stored
  // at the start claimed 3600 seconds, so one that was never updated would fail here.
  EXPECT_LE(record->at("expires_at").get<std::uint64_t>(), now_seconds() + token_lifetime_seconds);
  // No company has been chosen yet; the field appears only after the use command below.
  EXPECT_FALSE(record->contains("company"));
  // Rotation: the refresh token velnor gave back no longer works.
  EXPECT_EQ(refresh_status(*service_, first), 400);

  // The company chosen with use goes to the tools and survives the renewals, which now all
  // happen before sending because the stored sign-in runs out within two minutes.
  const auto use = run({"use", "Harbour", "Lane", "Bakery"});
  EXPECT_EQ(use.status, 0);
  EXPECT_EQ(use.out, "Commands now run in Harbour Lane Bakery.\n");
  const std::size_t before_second = service_->log_lines().size();
  const auto in_harbour = run({"whoami"});
  ASSERT_EQ(in_harbour.status, 0) << in_harbour.err;
  EXPECT_NE(in_harbour.out.find("Company: Harbour Lane Bakery, Whitby.\n"), std::string::npos)
      << in_harbour.out;
  // Asks for two because the first whoami already left one such line.
  ASSERT_TRUE(service_->wait_for_log("tools/call get_workspace", 2));
  const std::vector<std::string> second_command = {
      "POST /api/mcp/oauth/token 200 refresh_token granted",
      "POST /api/mcp 200 tools/list",
      "POST /api/mcp/oauth/token 200 refresh_token granted",
      "POST /api/mcp 200 tools/call get_workspace",
  };
  // No 401 this time: the stored token has less than two minutes left, so velnor renews it before
  // the first request and does not wait to be refused.
  EXPECT_EQ(service_->log_lines(before_second), second_command);
  const auto later = read_json(keychain_lookup(account));
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->at("company"), "Harbour Lane Bakery");
  // Compared with the record read after the first command, so this shows that the token rotated
  // again while the company stayed in the entry.
  EXPECT_NE(later->at("refresh_token"), record->at("refresh_token"));

  // With the key set instead, the stored company is not applied.
  velnor_.set_env("VELNOR_KEY", service_->key());
  // The entry still names Harbour Lane Bakery, yet the answer is the first company's and says it
  // was signed in with the demo key.
  EXPECT_EQ(run({"whoami"}).out, workspace_text);
}

// velnor login itself against the service's registration, authorize address and token endpoint,
// with a stand-in browser that follows the service's redirect to velnor's loopback listener.
class DemoLoginInterop : public DemoSignInInterop {
 protected:
  void SetUp() override {
    DemoSignInInterop::SetUp();
    // Needed again at this level, because the parent's SetUp can end early both on its own check
    // and on that of the base fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    velnor_.set_env("BROWSER",
                    std::string(VELNOR_SOURCE_DIR) + "/cli/tests/interop/press_sign_in.mjs");
  }
  // This replaces the parent's list, so the login test runs without the one minute token lifetime
  // and without the test controls.
  std::vector<std::string> options() const override { return {"--auto-sign-in"}; }
};

TEST_F(DemoLoginInterop, LoginSignsInAndLogoutForgetsIt) {
  const auto login = run({"login"});
  ASSERT_EQ(login.status, 0) << login.err;
  EXPECT_EQ(login.out, "Signed in to Velnor. Try: velnor whoami\n");
  // The progress message goes to standard error, which leaves the result line alone on standard
  // output.
  EXPECT_TRUE(login.err.starts_with("Opening your browser to sign in to Velnor.\n")) << login.err;
  EXPECT_TRUE(service_->wait_for_log("authorization_code granted"));
  // The whole log is compared from its start, so login must make exactly these three requests in
  // this order: register a client, have a code issued, exchange it for tokens. The wait above is
  // for the last of them.
  EXPECT_EQ(service_->log_lines(), (std::vector<std::string>{
                                       "POST /api/mcp/oauth/register 201 registered",
                                       "GET /connect/authorize 302 code issued",
                                       "POST /api/mcp/oauth/token 200 authorization_code granted",
                                   }));
  const auto stored = read_json(keychain_lookup(service_->address()));
  ASSERT_TRUE(stored.has_value());
  // Only the beginning of the id is fixed; the rest is left open.
  EXPECT_TRUE(stored->at("client_id").get<std::string>().starts_with("demo-client-"));

  const auto whoami = run({"whoami"});
  EXPECT_EQ(whoami.status, 0) << whoami.err;
  // There is no key in the environment, so this wording can only come from the sign-in that login
  // stored.
  EXPECT_NE(whoami.out.find("signed in with a browser sign in (everyday work).\n"),
            std::string::npos)
      << whoami.out;

  const auto logout = run({"logout"});
  EXPECT_EQ(logout.status, 0);
  EXPECT_EQ(logout.out,
            "Signed out on this computer. The connection is still listed in Velnor under AI, where "
            "you can remove it.\n");
  // Looks into the keychain directly, so a logout that printed its message but kept the entry
  // would fail.
  EXPECT_EQ(keychain_lookup(service_->address()), "");
  const auto after = run({"tools"});
  // With neither a key nor a stored sign-in, the command ends with status 1 and says how to sign
  // in.
  EXPECT_EQ(after.status, 1);
  EXPECT_EQ(after.err,
            "You are not signed in to Velnor on this computer. Sign in with: velnor login\n");
}

}  // namespace
}  // namespace velnor::test_support
