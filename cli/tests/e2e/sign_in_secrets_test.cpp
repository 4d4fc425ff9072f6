// The browser sign-in with recognisable secrets: the key in VELNOR_KEY, the authorization code, the
// code verifier and both tokens appear nowhere a person or another program can see them: not on
// either stream, not among the browser's arguments (the address carries the challenge and state,
// which are meant to be seen), and not in the environment the browser is started with. Nor does a
// password in the server address, which is not sent with the sign-in's requests either.
#include "main/authorize_address.hpp"
#include "support/fake_service.hpp"
#include "support/keychain_entries.hpp"
#include "support/run_velnor.hpp"
#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velnor::test_support {
namespace {

const std::string key_marker = "KEYMARKER-4e1d";
const std::string code_marker = "CODEMARKER-93ab";
const std::string access_marker = "ACCESSMARKER-70fe";
const std::string refresh_marker = "REFRESHMARKER-c28a";
const std::string password_marker = "PASSMARKER-5b90";

// The service's address with a user and password in it, as a person may give it.
std::string with_password(const std::string& address) {
  const auto host = address.find("://") + 3;
  return address.substr(0, host) + "someone:" + password_marker + "@" + address.substr(host);
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A browser that writes down its arguments and environment, then sends the redirect the service
// would send, with the code marker and the state from the address.
void write_browser(const std::filesystem::path& folder) {
  const auto script = folder / "browser";
  std::ofstream out(script);
  out << "#!/bin/bash\n"
      << "printf '%s\\0' \"$0\" \"$@\" > '" << (folder / "argv").string() << "'\n"
      << "env -0 > '" << (folder / "environment").string() << "'\n"
      << "address=\"${@: -1}\"\n"
      << "state=$(sed -n 's/.*&state=\\([A-Za-z0-9_-]*\\).*/\\1/p' <<< \"$address\")\n"
      << "port=$(sed -n 's/.*redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A\\([0-9]*\\)%2F.*/\\1/p'"
      << " <<< \"$address\")\n"
      << "exec 3<>\"/dev/tcp/127.0.0.1/$port\" || exit 1\n"
      << "printf 'GET /callback?code=" << code_marker
      << "&state=%s HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n\\r\\n' \"$state\" >&3\n"
      << "cat <&3 > /dev/null\n";
  out.close();
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

TEST(SignInSecrets, NoneReachTheStreamsTheBrowserOrItsEnvironment) {
  if (!velnor_keychain()) VELNOR_SKIP_UNLESS_CI(why_no_keychain());
  // The sign-in that works, and one whose code exchange is refused; each also with the debug
  // lines on, which tell about every request and the keychain.
  for (const auto& [exchange_refused, debug] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    FakeService service;
    const std::string server = with_password(service.address());
    const auto entry = remove_at_end(server);
    service.reply("/api/mcp/oauth/register", Reply::json({{"client_id", "cid"}}, 201));
    service.reply("/api/mcp/oauth/token",
                  exchange_refused
                      ? Reply::json({{"error", "invalid_grant"},
                                     {"error_description", "That sign in code has expired."}},
                                    400)
                      : Reply::json({{"access_token", access_marker},
                                     {"refresh_token", refresh_marker},
                                     {"expires_in", 3600}}));
    TempDir browser_folder;
    write_browser(browser_folder.path());
    VelnorRunner velnor;
    velnor.inherit_env("DBUS_SESSION_BUS_ADDRESS");
    velnor.set_env("VELNOR_SERVER", server);
    velnor.set_env("VELNOR_KEY", key_marker);
    velnor.set_env("BROWSER", (browser_folder.path() / "browser").string());
    if (debug) velnor.set_env("VELNOR_DEBUG", "1");

    const auto result = velnor.run({"login"});
    EXPECT_EQ(result.status, exchange_refused ? 1 : 0) << result.err;
    if (exchange_refused) {
      EXPECT_NE(result.err.find("That sign in code has expired.\n"), std::string::npos);
    }

    const auto exchanges = service.requests_to("/api/mcp/oauth/token");
    ASSERT_EQ(exchanges.size(), 1u);
    const std::string verifier = exchanges[0].json().value("code_verifier", "");
    ASSERT_EQ(verifier.size(), 43u);
    EXPECT_EQ(exchanges[0].json().value("code", ""), code_marker);
    // The sign-in is for the service's address as the service knows it, and its requests carry no
    // credentials at all: the address's own user and password are never sent.
    EXPECT_EQ(exchanges[0].json().value("resource", ""), service.address() + "/api/mcp");
    for (const auto& request :
         {service.requests_to("/api/mcp/oauth/register").at(0), exchanges[0]}) {
      EXPECT_FALSE(request.has_header("Authorization")) << request.header("Authorization");
    }

    const std::string argv = file_text(browser_folder.path() / "argv");
    const std::string environment = file_text(browser_folder.path() / "environment");
    ASSERT_NE(argv.find("/connect/authorize?"), std::string::npos);
    ASSERT_FALSE(environment.empty());
    EXPECT_EQ(result.err.find("velnor: debug: POST ") != std::string::npos, debug) << result.err;
    EXPECT_NE(argv.find("resource=" + percent_encode(service.address() + "/api/mcp")),
              std::string::npos)
        << argv;
    for (const auto& secret :
         {key_marker, code_marker, verifier, access_marker, refresh_marker, password_marker}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
      EXPECT_EQ(argv.find(secret), std::string::npos) << secret;
      EXPECT_EQ(environment.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
}  // namespace velnor::test_support
