// velnor login driven through a real headless browser: Chromium presses "Sign in" on the demo
// service's authorize page, the service sends it back to velnor's loopback listener, and the
// sign-in kept in the real keychain then carries the next command on its own.

#include "interop/demo_service.hpp"
#include "interop/demo_sign_in.hpp"
#include "support/run_velnor.hpp"
#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velnor::test_support {
namespace {

constexpr const char* chromium = "/usr/bin/chromium";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(BrowserSignIn, HeadlessChromiumSignsInThroughTheAuthorizePage) {
  if (const auto reason = DemoService::missing_reason(); !reason.empty())
    VELNOR_SKIP_UNLESS_CI(reason);
  if (!keychain_session_available()) {
    VELNOR_SKIP_UNLESS_CI("no session bus: run the tests inside scripts/with-keychain.sh");
  }
  if (!std::filesystem::exists(chromium)) VELNOR_SKIP_UNLESS_CI("chromium is not installed");
  const std::filesystem::path driver =
      std::filesystem::path(VELNOR_SOURCE_DIR) / "demo/browser/sign_in_with_chromium.mjs";
  if (!std::filesystem::exists(std::filesystem::path(VELNOR_SOURCE_DIR) /
                               "demo/node_modules/playwright-core")) {
    VELNOR_SKIP_UNLESS_CI("playwright-core is not installed: run npm ci in demo/");
  }

  DemoService service("browser-sign-in-key");
  TempDir folder;
  const auto page = folder.path() / "page.html";
  const auto failure = folder.path() / "browser-errors.txt";
  const auto script = folder.path() / "browser";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nexec node '" << driver.string() << "' \"$1\" > '" << page.string()
        << "' 2> '" << failure.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  VelnorRunner velnor;
  velnor.set_env("VELNOR_SERVER", service.address());
  velnor.set_env("BROWSER", script.string());
  velnor.inherit_env("DBUS_SESSION_BUS_ADDRESS");

  const auto signed_in = velnor.run({"login"});
  EXPECT_EQ(signed_in.status, 0) << signed_in.err << read_file(failure);
  EXPECT_EQ(signed_in.out, "Signed in to Velnor. Try: velnor whoami\n");
  EXPECT_TRUE(service.wait_for_log("authorization_code granted")) << service.log();
  EXPECT_TRUE(keychain_lookup(service.address()).starts_with("{\"client_id\":\""));

  // The browser is started detached; wait for it to have written what the listener showed it.
  bool page_complete = false;
  for (int turn = 0; turn < 300 && !page_complete; ++turn) {
    page_complete = read_file(page).find("</html>") != std::string::npos;
    if (!page_complete) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(read_file(page).find("<h1 style=\"font-size:20px;margin:0 0 8px\">You are signed "
                                 "in</h1>"),
            std::string::npos)
      << read_file(page) << read_file(failure);

  // The next command runs on the stored sign-in alone: no key, no browser.
  velnor.unset_env("BROWSER");
  const auto whoami = velnor.run({"whoami"});
  EXPECT_EQ(whoami.status, 0) << whoami.err;
  EXPECT_TRUE(whoami.out.starts_with("You are Sam Carter")) << whoami.out;
}

}  // namespace
}  // namespace velnor::test_support
