#include "lib/challenge.hpp"
#include "support/browser_redirect.hpp"
#include "support/fake_service.hpp"
#include "support/keychain_entries.hpp"
#include "support/live_process.hpp"
#include "support/run_velnor.hpp"
#include "support/silent_bus.hpp"
#include "support/skip_unless_ci.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

namespace velnor::test_support {
namespace {

using namespace std::chrono_literals;

const std::string client_id = "client/+= 1";
const std::string client_id_encoded = "client%2F%2B%3D%201";
const std::string code = "the-Code_42";
const std::string access_token = "at-secret-1";
const std::string refresh_token = "rt-secret-1";
const std::string signed_in_line = "Signed in to Velnor. Try: velnor whoami\n";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    service.reply("/api/mcp/oauth/register", Reply::json(Json{{"client_id", client_id}}, 201));
    service.reply("/api/mcp/oauth/token", Reply::json(Json{{"access_token", access_token},
                                                           {"refresh_token", refresh_token},
                                                           {"expires_in", 7200}}));
    velnor.set_env("VELNOR_SERVER", service.address());
    velnor.inherit_env("DBUS_SESSION_BUS_ADDRESS");
    use_browser("code=" + code + "&state=${state}", service.address());
  }
  // The sign-in a test stored goes with it.
  void TearDown() override {
    if (keychain) (void)keychain->clear(service.address());
  }

  // The entry as the keychain of velnor's system holds it, read with that system's own tools
  // rather than with velnor's code.
  [[nodiscard]] std::optional<std::string> stored_text(const std::string& server_address) const {
    return keychain->lookup(server_address);
  }
  void store_text(const std::string& server_address, const std::string& text) const {
    ASSERT_TRUE(keychain->store(server_address, text));
  }

  // A script that plays the browser: it notes the address it is given, checks that it is this
  // service's authorize page for this client, and sends the redirect the service would send,
  // with the query given (in which ${state} is the state taken from the address).
  void use_browser(const std::string& query, const std::string& server_address) {
    const auto script = browser_folder.path() / "browser";
    std::ofstream out(script);
    out << "#!/bin/bash\n"
        << "address=\"$1\"\n"
        << "printf '%s' \"$address\" > '" << (browser_folder.path() / "address").string() << "'\n"
        << "state=address-check-failed\n"
        << "case \"$address\" in\n"
        << "  '" << authorize_prefix(server_address) << "'*)\n"
        << "    state=$(sed -n 's/.*&state=\\([A-Za-z0-9_-]*\\)&.*/\\1/p' <<< \"$address\") ;;\n"
        << "esac\n"
        << "port=$(sed -n "
           "'s/.*&redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A\\([0-9]*\\)%2F.*/\\1/p'"
        << " <<< \"$address\")\n"
        << "exec 3<>\"/dev/tcp/127.0.0.1/$port\" || exit 1\n"
        << "request=\"GET /callback?" << query << " HTTP/1.1\"\n"
        << "printf '%s\\r\\nHost: 127.0.0.1:%s\\r\\nConnection: close\\r\\n\\r\\n' \"$request\" "
           "\"$port\" >&3\n"
        << "cat <&3 > '" << (browser_folder.path() / "page").string() << "'\n";
    out.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    velnor.set_env("BROWSER", script.string());
  }

  [[nodiscard]] std::string server() const { return service.address(); }

  static std::string authorize_prefix(const std::string& server_address) {
    return server_address + "/connect/authorize?response_type=code&client_id=" + client_id_encoded +
           "&redirect_uri=http%3A%2F%2F127.0.0.1%3A";
  }

  [[nodiscard]] std::string browser_address() const {
    return read_file(browser_folder.path() / "address");
  }
  [[nodiscard]] std::string browser_page() const {
    return read_file(browser_folder.path() / "page");
  }

  // The port of the listener, from the one registration request.
  [[nodiscard]] int registered_port() const {
    const auto registrations = service.requests_to("/api/mcp/oauth/register");
    if (registrations.size() != 1) return 0;
    const std::string redirect =
        registrations.front().json().value("redirect_uris", Json::array()).at(0);
    return std::stoi(redirect.substr(std::string("http://127.0.0.1:").size()));
  }

  // Checks everything a successful sign-in leaves behind: the requests on the wire, the address
  // the browser was given, and the stored entry.
  void expect_signed_in(const RunResult& result, const std::string& address, bool full,
                        std::uint64_t started, const std::string& stored_company_member) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, signed_in_line);

    const int port = registered_port();
    ASSERT_NE(port, 0);
    const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    const auto registrations = service.requests_to("/api/mcp/oauth/register");
    EXPECT_EQ(registrations.front().json(),
              (Json{{"client_name", "Velnor CLI"}, {"redirect_uris", Json::array({redirect})}}));
    EXPECT_EQ(registrations.front().header("Authorization"), "");

    const auto exchanges = service.requests_to("/api/mcp/oauth/token");
    ASSERT_EQ(exchanges.size(), 1u);
    const Json exchange = exchanges.front().json();
    const std::string verifier = exchange.value("code_verifier", "");
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(exchange, (Json{{"grant_type", "authorization_code"},
                              {"code", code},
                              {"client_id", client_id},
                              {"redirect_uri", redirect},
                              {"code_verifier", verifier},
                              {"resource", server() + "/api/mcp"}}));

    // The address, built here by hand; its challenge must be the one of the verifier sent.
    const std::string state = query_value(address, "state");
    EXPECT_EQ(state.size(), 32u);
    const std::string encoded_server = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(service.port());
    EXPECT_EQ(address,
              server() + "/connect/authorize?response_type=code&client_id=" + client_id_encoded +
                  "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) +
                  "%2Fcallback&code_challenge=" + desktopauth::s256_challenge(verifier) +
                  "&code_challenge_method=S256&state=" + state + "&resource=" + encoded_server +
                  "%2Fapi%2Fmcp" + (full ? "&scope=full" : ""));

    // No secret reaches the screen.
    for (const auto& secret : {code, verifier, access_token, refresh_token}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
    }

    const auto stored = stored_text(server());
    ASSERT_TRUE(stored.has_value());
    const std::string before = "{\"client_id\":\"client/+= 1\",\"access_token\":\"" + access_token +
                               "\",\"refresh_token\":\"" + refresh_token + "\",\"expires_at\":";
    ASSERT_TRUE(stored->starts_with(before)) << *stored;
    const std::string rest = stored->substr(before.size());
    const std::uint64_t expires_at = std::stoull(rest);
    EXPECT_GE(expires_at, started + 7200);
    EXPECT_LE(expires_at, static_cast<std::uint64_t>(std::time(nullptr)) + 7200);
    EXPECT_EQ(rest, std::to_string(expires_at) + stored_company_member + "}");
    EXPECT_TRUE(keychain->holds_exactly(server(), *stored));

    // The listener is gone with velnor, even though the browser it started may still run.
    EXPECT_EQ(send_redirect(port, "/callback?state=" + state + "&code=" + code), "(refused)");
  }

  FakeService service;
  TempDir browser_folder;
  VelnorRunner velnor;
  std::shared_ptr<const KeychainEntries> keychain = velnor_keychain();
};

#define REQUIRE_KEYCHAIN() \
  if (!keychain) VELNOR_SKIP_UNLESS_CI(why_no_keychain())

const std::string opening =
    "Opening your browser to sign in to Velnor.\nIf it does not open, go to this address:\n\n  ";

// How a sign-in ends when the keychain would not keep it, after the sign-in's own lines.
constexpr std::string_view not_kept_ending =
    "\n\nYou signed in, but this computer's keychain would not keep it. Set VELNOR_KEY "
    "instead.\n";

TEST_F(Login, SignsInThroughTheBrowserAndStoresTheSignIn) {
  REQUIRE_KEYCHAIN();
  const auto started = static_cast<std::uint64_t>(std::time(nullptr));
  const auto result = velnor.run({"login"});
  const std::string address = browser_address();
  EXPECT_EQ(result.err, opening + address + "\n\n");
  EXPECT_TRUE(browser_page().starts_with("HTTP/1.1 200 OK\r\n")) << browser_page();
  EXPECT_NE(browser_page().find("<title>You are signed in</title>"), std::string::npos);
  expect_signed_in(result, address, false, started, "");
}

TEST_F(Login, FullAsksForFullControl) {
  REQUIRE_KEYCHAIN();
  const auto started = static_cast<std::uint64_t>(std::time(nullptr));
  const auto result = velnor.run({"--full", "login"});
  const std::string address = browser_address();
  EXPECT_TRUE(address.ends_with("&scope=full")) << address;
  EXPECT_EQ(result.err, opening + address + "\n\n");
  expect_signed_in(result, address, true, started, "");
}

TEST_F(Login, NoBrowserOnlyShowsTheAddress) {
  REQUIRE_KEYCHAIN();
  const auto started = static_cast<std::uint64_t>(std::time(nullptr));
  std::vector<std::string> argv{velnor_binary(), "login", "--no-browser"};
  LiveProcess running(argv, velnor.environment());
  const std::string heading = "Go to this address on this computer to sign in to Velnor:\n\n  ";
  const std::string shown = running.wait_for_err("\n\n  http", 30s);
  const auto end = shown.find("\n\n", heading.size());
  ASSERT_TRUE(shown.starts_with(heading) && end != std::string::npos) << shown;
  const std::string address = shown.substr(heading.size(), end - heading.size());

  // The person opens the address; the service sends the browser back with the code.
  const int port = registered_port();
  const std::string page =
      send_redirect(port, "/callback?code=" + code + "&state=" + query_value(address, "state"));
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  const auto result = running.finish(30s);
  EXPECT_EQ(result.err, heading + address + "\n\n");
  EXPECT_FALSE(std::filesystem::exists(browser_folder.path() / "address"))
      << "the browser was started";
  expect_signed_in(result, address, false, started, "");
}

TEST_F(Login, KeepsTheCompanyOfTheSignInItReplaces) {
  REQUIRE_KEYCHAIN();
  store_text(server(), R"({"client_id":"old","access_token":"old-a","refresh_token":"old-r",)"
                       R"("expires_at":5,"company":"Acme \"Oy\""})");
  const auto started = static_cast<std::uint64_t>(std::time(nullptr));
  const auto result = velnor.run({"login"});
  expect_signed_in(result, browser_address(), false, started, R"(,"company":"Acme \"Oy\"")");
}

TEST_F(Login, AFailedSignInLeavesTheEarlierOneUntouched) {
  REQUIRE_KEYCHAIN();
  const std::string earlier =
      R"({"client_id":"old","access_token":"old-a","refresh_token":"old-r","expires_at":5})";
  struct Case {
    std::string name;
    std::string query;           // the redirect the browser is sent back with
    std::optional<Reply> token;  // a different token answer
    std::string message;
    bool exchanged;
  };
  const std::vector<Case> cases = {
      {"wrong state", "code=" + code + "&state=forged", std::nullopt,
       "This sign in was not started by this window of Velnor CLI. Start again from the app.",
       false},
      {"refused in the browser", "error=access_denied&state=${state}", std::nullopt,
       "The browser did not send a sign in code. Start again from the app.", false},
      {"no refresh token", "code=" + code + "&state=${state}",
       Reply::json(Json{{"access_token", access_token}}),
       "Velnor's answer had no token in it. Sign in again with: velnor login", true},
      {"code refused", "code=" + code + "&state=${state}",
       Reply::json(
           Json{{"error", "invalid_grant"}, {"error_description", "That code has expired."}}, 400),
       "That code has expired.", true},
      {"token endpoint broken", "code=" + code + "&state=${state}",
       Reply::text(502, "<html>bad gateway</html>"),
       "Velnor would not sign this computer in (status 502).", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService case_service;
    case_service.reply("/api/mcp/oauth/register", Reply::json(Json{{"client_id", client_id}}));
    case_service.reply("/api/mcp/oauth/token",
                       c.token.value_or(Reply::json(Json{{"access_token", access_token},
                                                         {"refresh_token", refresh_token}})));
    velnor.set_env("VELNOR_SERVER", case_service.address());
    const auto entry = remove_at_end(case_service.address());
    store_text(case_service.address(), earlier);
    use_browser(c.query, case_service.address());
    const auto result = velnor.run({"login"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with("\n\n" + c.message + "\n")) << result.err;
    EXPECT_EQ(case_service.requests_to("/api/mcp/oauth/token").size(), c.exchanged ? 1u : 0u);
    EXPECT_EQ(stored_text(case_service.address()), earlier);
  }
}

TEST_F(Login, RegistrationFailuresEndTheSignInBeforeTheBrowser) {
  const std::vector<std::pair<Reply, std::string>> cases = {
      {Reply::json(Json{{"error_description", "Sign-ups are paused."}}, 403),
       "Sign-ups are paused."},
      {Reply::json(Json{{"error_description", 7}}, 400),
       "Velnor would not sign this computer in (status 400)."},
      {Reply::json(Json{{"client_id", 42}}),
       "Velnor did not register this computer. Try again in "
       "a moment."},
      {Reply::text(200, "not json"),
       "Velnor did not register this computer. Try again in a "
       "moment."},
  };
  for (const auto& [reply, message] : cases) {
    SCOPED_TRACE(message);
    service.reply("/api/mcp/oauth/register", reply);
    const auto result = velnor.run({"login"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(browser_folder.path() / "address"));
  EXPECT_TRUE(service.requests_to("/api/mcp/oauth/token").empty());
}

// A session bus of the test's own with no secret service on it, and none to be started: the
// bus's configuration names no folder of services it could start on demand.
class BusWithoutKeychain {
 public:
  BusWithoutKeychain()
      : config_(write_config(folder_.path())),
        bus_({"dbus-daemon", "--config-file=" + config_.string(), "--nofork", "--print-address=1"},
             std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (bus_.out().find('\n') == std::string::npos && std::chrono::steady_clock::now() < end &&
           bus_.read_some(100ms)) {
    }
    address_ = bus_.out().substr(0, bus_.out().find('\n'));
  }
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  static std::filesystem::path write_config(const std::filesystem::path& folder) {
    const auto path = folder / "session.conf";
    std::ofstream(path) << "<busconfig><type>session</type><listen>unix:dir=" << folder.string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                        << "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                        << "</busconfig>\n";
    return path;
  }

  TempDir folder_;
  std::filesystem::path config_;
  LiveProcess bus_;
  std::string address_;
};

// What login and logout say when the keychain cannot be reached, for each part that can be missing.
struct UnreachableMessages {
  std::string login;
  std::string logout;
};
const UnreachableMessages no_bus{
    "This computer's keychain cannot keep a sign in: there is no session bus to reach it on. Sign "
    "in from your desktop session, or set VELNOR_KEY instead.\n",
    "Your sign in could not be removed: this computer's keychain cannot be reached, as there is no "
    "session bus to reach it on.\n"};
const UnreachableMessages no_service{
    "This computer's keychain cannot keep a sign in: no Secret Service answers on the session bus. "
    "Start your desktop's keyring, or set VELNOR_KEY instead.\n",
    "Your sign in could not be removed: this computer's keychain cannot be reached, as no Secret "
    "Service answers on the session bus.\n"};
const UnreachableMessages no_library{
    "This computer's keychain cannot keep a sign in: libsecret, the library it is reached through, "
    "could not be loaded. Install libsecret, or set VELNOR_KEY instead.\n",
    "Your sign in could not be removed: this computer's keychain cannot be reached, as libsecret, "
    "the library it is reached through, could not be loaded.\n"};

// A keychain that cannot be reached could keep no sign-in: login says which part is missing
// before anything is registered or the browser opened, however the part is missing. And logout
// cannot tell that nothing is kept there, so it does not report the sign-in gone.
TEST_F(Login, AKeychainThatCannotBeReachedIsNamedBeforeTheBrowserAndByLogout) {
  const BusWithoutKeychain bus;
  ASSERT_TRUE(bus.address().starts_with("unix:")) << bus.address();
  // Found before the system's own libsecret, and no library at all.
  const TempDir broken_library;
  std::ofstream(broken_library.path() / "libsecret-1.so.0") << "not a library\n";
  const TempDir empty_runtime;
  const SilentBus silent(SilentBus::Shape::accepts_and_stays_silent);
  const SilentBus closed(SilentBus::Shape::never_accepts);

  const struct {
    std::string name;
    std::optional<std::string> bus_address;  // none: not set
    std::optional<std::string> library_path;
    const UnreachableMessages& messages;
  } cases[] = {
      {"no bus named", std::nullopt, std::nullopt, no_bus},
      {"an empty bus address", "", std::nullopt, no_bus},
      {"a bus address that leads nowhere", "unix:path=/nonexistent/velnor-bus", std::nullopt,
       no_bus},
      {"a bus that accepts and never speaks", silent.address(), std::nullopt, no_bus},
      {"a bus that never accepts", closed.address(), std::nullopt, no_bus},
      {"a bus without a secret service", bus.address(), std::nullopt, no_service},
      {"no libsecret to load", bus.address(), broken_library.path().string(), no_library},
  };
  // A key changes nothing: login keeps what it gets in the keychain whatever else is set.
  velnor.set_env("VELNOR_KEY", "the-key");
  velnor.set_env("XDG_RUNTIME_DIR", empty_runtime.path().string());
  for (const auto& c : cases) {
    // A program started through a launcher (another system's loader with its own library path,
    // or an emulator) finds its libraries where the launcher says, not through LD_LIBRARY_PATH.
    if (c.library_path && !velnor_launcher().empty()) continue;
    velnor.unset_env("DBUS_SESSION_BUS_ADDRESS");
    if (c.bus_address) velnor.set_env("DBUS_SESSION_BUS_ADDRESS", *c.bus_address);
    velnor.unset_env("LD_LIBRARY_PATH");
    if (c.library_path) velnor.set_env("LD_LIBRARY_PATH", *c.library_path);
    const auto login = velnor.run({"login"});
    EXPECT_EQ(login.status, 1) << c.name;
    EXPECT_EQ(login.out, "") << c.name;
    EXPECT_EQ(login.err, c.messages.login) << c.name;
    const auto logout = velnor.run({"logout"});
    EXPECT_EQ(logout.status, 1) << c.name;
    EXPECT_EQ(logout.out, "") << c.name;
    EXPECT_EQ(logout.err, c.messages.logout) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(browser_folder.path() / "address"));
  EXPECT_TRUE(service.requests().empty());
}

// A session bus of the test's own, whose secret service is the fake one in the given mode.
class FakeKeychainSession {
 public:
  explicit FakeKeychainSession(const std::string& mode)
      : bus_({"dbus-daemon", "--session", "--nofork", "--print-address=1"},
             std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}) {
    read_until(bus_, "\n");
    address_ = bus_.out().substr(0, bus_.out().find('\n'));
    service_.emplace(std::vector<std::string>{VELNOR_FAKE_SECRET_SERVICE, mode},
                     std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address_},
                                                        {"PATH", "/usr/bin:/bin"}});
    read_until(*service_, "ready\n");
  }
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] bool ready() const { return service_->out().starts_with("ready\n"); }
  // The calls the service has answered so far, one "call <method>" line each.
  std::string calls() {
    service_->read_some(100ms);
    return service_->out();
  }

 private:
  static void read_until(LiveProcess& process, std::string_view marker) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (process.out().find(marker) == std::string::npos &&
           std::chrono::steady_clock::now() < end && process.read_some(100ms)) {
    }
  }

  LiveProcess bus_;
  std::string address_;
  std::optional<LiveProcess> service_;
};

// A keychain that will only keep the sign-in after asking the person: velnor does not ask, does
// not wait for an answer that may never come, and says the sign-in was not kept.
TEST_F(Login, AKeychainThatWouldAskThePersonIsNotAskedAndNothingWaits) {
  FakeKeychainSession keychain("prompting");
  ASSERT_TRUE(keychain.ready()) << keychain.calls();
  velnor.set_env("DBUS_SESSION_BUS_ADDRESS", keychain.address());
  const auto result = velnor.run({"login"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.ends_with(not_kept_ending)) << result.err;
  const std::string calls = keychain.calls();
  EXPECT_NE(calls.find("call CreateItem\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("call Prompt\n"), std::string::npos) << calls;
}

// A keychain that will only delete the sign-in after asking the person: velnor does not ask, and
// logout says the sign-in is still kept instead of reporting it removed.
TEST_F(Login, ALogoutTheKeychainWouldAskThePersonForIsNotReportedDone) {
  FakeKeychainSession keychain("holding");
  ASSERT_TRUE(keychain.ready()) << keychain.calls();
  velnor.set_env("DBUS_SESSION_BUS_ADDRESS", keychain.address());
  const auto result = velnor.run({"logout"});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "This computer's keychain would not remove your sign in, so it is still kept. Unlock "
            "the keychain and try again.\n");
  const std::string calls = keychain.calls();
  EXPECT_NE(calls.find("call Delete\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("call Prompt\n"), std::string::npos) << calls;
}

}  // namespace
}  // namespace velnor::test_support
