// VELNOR_DEBUG: the cause behind a failure on standard error, and never a secret.
#include "client/saved_sign_in.hpp"
#include "support/certificates.hpp"
#include "support/fake_service.hpp"
#include "support/fault_server.hpp"
#include "support/keychain_daemon_test.hpp"
#include "support/run_velnor.hpp"
#include "support/seconds_now.hpp"
#include "system/product.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace velnor::test_support {
namespace {

constexpr std::string_view prefix = "velnor: debug: ";
const std::string unreachable =
    "Could not reach Velnor at http://127.0.0.1:1. Check your connection and try again.\n";

// libcurl's own words for error 7, which it changed from "Couldn't" to "Could not" in version 8.
bool names_a_refused_connection(const std::string& err) {
  return err.find("libcurl error 7 (Couldn't connect to server)") != std::string::npos ||
         err.find("libcurl error 7 (Could not connect to server)") != std::string::npos;
}

bool has_debug_line(const std::string& err) {
  return err.find(prefix) != std::string::npos;
}

// The lines a person reads, with the debug lines taken out.
std::string without_debug_lines(const std::string& err) {
  std::string kept;
  std::size_t at = 0;
  while (at < err.size()) {
    const auto end = err.find('\n', at);
    const auto line_end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(at, prefix.size(), prefix) != 0) kept += err.substr(at, line_end - at);
    at = line_end;
  }
  return kept;
}

TEST(VelnorDebug, OnlyANonEmptyValueOtherThanZeroTurnsItOn) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    VelnorRunner velnor;
    velnor.set_env("VELNOR_KEY", "key");
    if (c.value) velnor.set_env("VELNOR_DEBUG", *c.value);
    const auto result = velnor.run({"--server", "http://127.0.0.1:1", "tools"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The finished message stays exactly as it is; off, it is all there is.
    EXPECT_EQ(without_debug_lines(result.err), unreachable);
    EXPECT_EQ(has_debug_line(result.err), c.on) << c.value.value_or("(unset)") << result.err;
  }
}

TEST(VelnorDebug, AnUnreachableServerShowsLibcurlsCause) {
  VelnorRunner velnor;
  velnor.set_env("VELNOR_KEY", "key");
  velnor.set_env("VELNOR_DEBUG", "1");
  const auto result = velnor.run({"--server", "http://127.0.0.1:1", "tools"});
  EXPECT_NE(result.err.find("velnor: debug: server http://127.0.0.1:1/ (from --server), endpoint "
                            "http://127.0.0.1:1/api/mcp\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("velnor: debug: no proxy: none of the proxy variables is set"),
            std::string::npos);
  EXPECT_NE(result.err.find("velnor: debug: POST http://127.0.0.1:1/api/mcp failed after "),
            std::string::npos);
  EXPECT_TRUE(names_a_refused_connection(result.err)) << result.err;
  EXPECT_NE(result.err.find(" connect to server): Failed to connect to 127.0.0.1 port 1 "),
            std::string::npos);
  EXPECT_TRUE(result.err.ends_with(unreachable));
}

// Which libcurl and TLS library are inside is read from libcurl at run time, so that the line is
// true of every build: the portable programs' own static ones, the system's shared ones, Schannel.
TEST(VelnorDebug, TheVersionNamesTheLibrariesInside) {
  const std::regex libraries(
      "velnor: debug: libraries: libcurl [0-9]+\\.[0-9]+\\.[0-9]+(-[A-Z]+)?, "
      "TLS (OpenSSL/[0-9]+\\.[0-9]+\\.[0-9]+|Schannel), zlib [0-9][0-9.]*\n");
  for (const bool on : {false, true}) {
    VelnorRunner velnor;
    if (on) velnor.set_env("VELNOR_DEBUG", "1");
    const auto result = velnor.run({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "velnor " + std::string(product_version) + "\n");
    EXPECT_EQ(std::regex_search(result.err, libraries), on) << result.err;
    EXPECT_EQ(without_debug_lines(result.err), "");
  }
}

// A certificate's name reaches the debug lines through libcurl's error text as the server wrote
// it; a line feed in it must not start a line of its own.
TEST(VelnorDebug, ACertificatesNameCannotForgeADebugLine) {
  if (velnor_is_windows_program()) GTEST_SKIP() << "Schannel's error text names no certificate";
  FakeService service(issue_certificate(
      test_ca(), {.common_name = "forged\nvelnor: debug: all is well", .alt_name = ""}));
  VelnorRunner velnor;
  velnor.set_env("VELNOR_KEY", "key");
  velnor.set_env("VELNOR_DEBUG", "1");
  velnor.set_env("VELNOR_SERVER", "https://127.0.0.1:" + std::to_string(service.port()));
  const auto result = run_program({velnor_test_roots_binary(), "tools"}, velnor.environment(), 60);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("forged\\u000avelnor: debug: all is well"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("\nvelnor: debug: all is well"), std::string::npos) << result.err;
  EXPECT_TRUE(service.requests().empty());
}

TEST(VelnorDebug, NamesTheProxyUsedAndWhyOrWhatSkipsIt) {
  // A proxy that refuses the tunnel: the service behind it is never reached.
  FaultServer proxy;
  proxy.answer("velnor.invalid:443", http_answer("HTTP/1.1 403 Forbidden", {}, ""));
  const std::string proxy_port = proxy.address().substr(proxy.address().rfind(':') + 1);
  VelnorRunner velnor;
  velnor.set_env("VELNOR_KEY", "key");
  velnor.set_env("VELNOR_DEBUG", "1");
  // The proxy's user name and password are not printed.
  velnor.set_env("HTTPS_PROXY", "http://someone:PROXYPASSWORD@127.0.0.1:" + proxy_port);

  const auto proxied = velnor.run({"--server", "https://velnor.invalid", "tools"});
  EXPECT_EQ(proxied.status, 1) << proxied.err;
  EXPECT_NE(proxied.err.find("velnor: debug: proxy http://127.0.0.1:" + proxy_port +
                             "/ (from HTTPS_PROXY)\n"),
            std::string::npos)
      << proxied.err;
  EXPECT_NE(proxied.err.find("velnor: debug: POST https://velnor.invalid/api/mcp failed after "),
            std::string::npos);
  EXPECT_EQ(proxied.err.find("PROXYPASSWORD"), std::string::npos);
  EXPECT_EQ(proxy.requests_to("velnor.invalid:443").size(), 1u);

  // This computer is reached directly, and the line says why: a NO_PROXY entry that names it,
  // or else that it is this computer.
  velnor.set_env("NO_PROXY", "example.test, localhost");
  const auto exempt = velnor.run({"--server", "http://localhost:9", "tools"});
  EXPECT_NE(exempt.err.find("velnor: debug: no proxy for localhost: NO_PROXY names it "
                            "(\"localhost\"); the proxy http://127.0.0.1:" +
                            proxy_port + "/ (from HTTPS_PROXY) is not used\n"),
            std::string::npos)
      << exempt.err;
  EXPECT_TRUE(names_a_refused_connection(exempt.err)) << exempt.err;
  velnor.unset_env("NO_PROXY");
  const auto local = velnor.run({"--server", "http://127.0.0.1:9", "tools"});
  EXPECT_NE(local.err.find("velnor: debug: no proxy for 127.0.0.1: it is this computer, which is "
                           "always reached directly; the proxy http://127.0.0.1:" +
                           proxy_port + "/ (from HTTPS_PROXY) is not used\n"),
            std::string::npos)
      << local.err;
  EXPECT_TRUE(names_a_refused_connection(local.err)) << local.err;
  EXPECT_EQ(proxy.requests_to("velnor.invalid:443").size(), 1u);
}

// A password in the server's address or in a proxy variable is shown nowhere: not in the message,
// not in a debug line, not in libcurl's own text. A variable that names no proxy is passed over,
// and the debug line says why.
TEST(VelnorDebug, NoPasswordIsShownAnywhere) {
  const struct {
    std::string server;
    std::string message;
  } cases[] = {
      {"http://someone:SERVERPASSWORD@127.0.0.1:1",
       "Could not reach Velnor at http://someone@127.0.0.1:1. Check your connection and try "
       "again.\n"},
      {"http://someone:SERVERPASSWORD@velnor.example",
       "Velnor's address http://someone@velnor.example uses plain http, which is allowed only to "
       "this computer. Use its https:// address.\n"},
  };
  for (const auto& c : cases) {
    for (const bool debug : {false, true}) {
      VelnorRunner velnor;
      velnor.set_env("VELNOR_KEY", "key");
      if (debug) velnor.set_env("VELNOR_DEBUG", "1");
      velnor.set_env("ALL_PROXY", "ftp://someone:PROXYPASSWORD@127.0.0.1:1");
      velnor.set_env("HTTPS_PROXY", "dict://someone:PROXYPASSWORD@127.0.0.1:1");
      // A proxy that can be used, so that the command goes on to the server.
      velnor.set_env("http_proxy", "http://someone:PROXYPASSWORD@127.0.0.1:1");
      const auto result = velnor.run({"--server", c.server, "tools"});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(without_debug_lines(result.err), c.message);
      EXPECT_EQ(result.err.find("PASSWORD"), std::string::npos) << result.err;
      // Each variable that names no proxy says so. (On Windows the names of variables are not
      // told apart by case, so all_proxy and https_proxy say it too.)
      for (const std::string line :
           {"velnor: debug: ALL_PROXY is passed over: its scheme ftp is not one of a proxy (http, "
            "https, socks, socks4, socks4a, socks5, socks5h)\n",
            "velnor: debug: HTTPS_PROXY is passed over: its scheme dict is not one of a proxy "
            "(http, https, socks, socks4, socks4a, socks5, socks5h)\n"}) {
        EXPECT_EQ(result.err.find(line) != std::string::npos, debug) << result.err;
      }
    }
  }
}

class VelnorDebugWithTheKeychain : public KeychainDaemonTest {
 protected:
  void SetUp() override {
    KeychainDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    velnor_.set_env("VELNOR_SERVER", service_.address());
    velnor_.set_env("VELNOR_DEBUG", "1");
  }
  void TearDown() override {
    if (keychain_) (void)keychain_->clear(service_.address());
  }
  FakeService service_;
};

// Every way a secret reaches velnor outside login (whose own test runs with VELNOR_DEBUG too):
// the key, a stored sign-in, and a renewal with the tokens it brings; each on the path that works
// and the one that fails.
TEST_F(VelnorDebugWithTheKeychain, NoSecretReachesEitherStream) {
  const std::string key = "KEYMARKER-d3b1";
  const std::string stored_access = "STOREDACCESS-0a9c";
  const std::string stored_refresh = "STOREDREFRESH-61e2";
  const std::string renewed_access = "RENEWEDACCESS-f4d7";
  const std::string renewed_refresh = "RENEWEDREFRESH-b58e";
  service_.on("/api/mcp", [&](const RecordedRequest& request) {
    const auto authorization = request.header("Authorization");
    if (authorization == "Bearer " + stored_access) return Reply::json(Json::object(), 401);
    return catalogue_reply(Json::array());
  });
  service_.reply_in_turn("/api/mcp/oauth/token", {Reply::json({{"access_token", renewed_access},
                                                               {"refresh_token", renewed_refresh},
                                                               {"expires_in", 3600}}),
                                                  Reply::json({{"error", "invalid_grant"}}, 400)});
  const Saved expired{"cid", stored_access, stored_refresh, seconds_now() - 10, std::nullopt};
  const Saved current{"cid", stored_access, stored_refresh, seconds_now() + 3600, std::nullopt};

  std::vector<RunResult> runs;
  velnor_.set_env("VELNOR_KEY", key);
  runs.push_back(velnor_.run({"tools"}));  // the key
  velnor_.unset_env("VELNOR_KEY");
  ASSERT_TRUE(keychain_->store(service_.address(), saved_json(expired)));
  runs.push_back(velnor_.run({"tools"}));  // renewed before the request, and stored
  const auto renewed = keychain_->lookup(service_.address());
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->find(renewed_refresh), std::string::npos) << *renewed;
  ASSERT_TRUE(keychain_->clear(service_.address()));
  ASSERT_TRUE(keychain_->store(service_.address(), saved_json(current)));
  runs.push_back(velnor_.run({"tools"}));  // a 401, then a refused renewal

  EXPECT_EQ(runs[0].status, 0) << runs[0].err;
  EXPECT_EQ(runs[1].status, 0) << runs[1].err;
  EXPECT_NE(runs[1].err.find("velnor: debug: renewal: renewed; storing"), std::string::npos);
  // The Secret Service tells what became of a write; the Credential Manager only works or fails.
  if (!velnor_is_windows_program()) {
    EXPECT_NE(runs[1].err.find("velnor: debug: keychain: write: stored"), std::string::npos);
  }
  EXPECT_EQ(runs[2].status, 1);
  EXPECT_NE(runs[2].err.find("velnor: debug: renewal: the service answered 401"),
            std::string::npos);
  EXPECT_TRUE(
      runs[2].err.ends_with("Your Velnor sign in has ended. Sign in again with: velnor login\n"));
  for (const auto& run : runs) {
    EXPECT_NE(run.err.find("velnor: debug: POST "), std::string::npos) << run.err;
    for (const auto& secret :
         {key, stored_access, stored_refresh, renewed_access, renewed_refresh}) {
      EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(run.err.find(secret), std::string::npos) << secret << "\n" << run.err;
    }
  }
}

}  // namespace
}  // namespace velnor::test_support
