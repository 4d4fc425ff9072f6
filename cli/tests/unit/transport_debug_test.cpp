#include "client/transport_debug.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

ProxySettings proxy_settings(std::string proxy, std::string no_proxy,
                             std::string_view proxy_variable) {
  ProxySettings settings;
  settings.proxy = std::move(proxy);
  settings.no_proxy = std::move(no_proxy);
  settings.proxy_variable = proxy_variable;
  return settings;
}

TEST(TransportDebug, AddressesLoseEverythingThatMayBeSecret) {
  const struct {
    std::string_view address;
    std::string_view shown;
  } cases[] = {
      {"https://velnor.example/api/mcp", "https://velnor.example/api/mcp"},
      {"https://someone:SECRET@velnor.example:8443/api/mcp", "https://velnor.example:8443/api/mcp"},
      {"https://velnor.example/cb?code=SECRET#SECRET", "https://velnor.example/cb"},
      {"http://proxy-user:SECRET@127.0.0.1:3128", "http://127.0.0.1:3128/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address_for_debug(c.address), c.shown) << c.address;
}

TEST(TransportDebug, ThePathChosenFollowsNoProxyAsLibcurlReadsIt) {
  const std::string server = "https://api.velnor.example";
  const std::string through = "proxy http://127.0.0.1:3128/ (from HTTPS_PROXY)";
  const struct {
    std::string_view no_proxy;
    std::string_view entry;  // empty: the proxy is used
  } cases[] = {
      {"", ""},
      {"api.velnor.example", "api.velnor.example"},
      {"other.example, velnor.example", "velnor.example"},  // a domain covers its hosts
      {".velnor.example", ".velnor.example"},
      {"API.Velnor.Example", "API.Velnor.Example"},
      {"pi.velnor.example,xample", ""},  // only whole labels match
      {"velnor.example.org", ""},
  };
  for (const auto& c : cases) {
    const ProxySettings settings =
        proxy_settings("http://127.0.0.1:3128", std::string(c.no_proxy), "HTTPS_PROXY");
    const std::string expected =
        c.entry.empty() ? through
                        : "no proxy for api.velnor.example: NO_PROXY names it (\"" +
                              std::string(c.entry) + "\"); the " + through + " is not used";
    EXPECT_EQ(proxy_choice_for_debug(settings, server), expected) << c.no_proxy;
  }
  EXPECT_EQ(proxy_choice_for_debug(ProxySettings{}, server),
            "no proxy: none of the proxy variables is set to a proxy");
}

// The line says what the request does: no proxy for any host once NO_PROXY holds "*", and nothing
// sent when the only proxy asked for cannot be used.
TEST(TransportDebug, TheLineFollowsTheDecisionTheRequestFollows) {
  const std::string server = "https://api.velnor.example";
  for (const std::string no_proxy : {"*", " * ", "other.example,*", "*,api.velnor.example"}) {
    MapEnvironment env;
    env.set("HTTPS_PROXY", "http://127.0.0.1:3128");
    env.set("NO_PROXY", no_proxy);
    const auto settings = read_proxy_settings(env);
    EXPECT_EQ(settings.proxy, "") << no_proxy;
    EXPECT_EQ(proxy_choice_for_debug(settings, server),
              "no proxy for any host: NO_PROXY holds \"*\"")
        << no_proxy;
  }
  MapEnvironment env;
  env.set("ALL_PROXY", "ftp://p:21");
  const auto unusable = read_proxy_settings(env);
  EXPECT_EQ(proxy_choice_for_debug(unusable, server), "no proxy can be used: nothing is sent");
}

TEST(TransportDebug, ThisComputerIsReachedDirectlyAndSaysSo) {
  const ProxySettings settings = proxy_settings("socks5h://127.0.0.1:1080", "", "ALL_PROXY");
  for (const std::string_view host : {"127.0.0.1", "127.9.0.1", "localhost", "LOCALHOST", "::1"}) {
    const std::string server =
        "http://" + (host == "::1" ? "[::1]" : std::string(host)) + ":8080/base";
    EXPECT_EQ(proxy_choice_for_debug(settings, server),
              "no proxy for " + std::string(host) +
                  ": it is this computer, which is always reached directly; the proxy "
                  "socks5h://127.0.0.1:1080/ (from ALL_PROXY) is not used");
  }
  EXPECT_EQ(proxy_choice_for_debug(settings, "https://localhost.example"),
            "proxy socks5h://127.0.0.1:1080/ (from ALL_PROXY)");
  // A "/" in the user name ends the host early: what follows is a path, and is not shown.
  EXPECT_EQ(proxy_choice_for_debug(proxy_settings("http://us/er:SECRET@p:1", "", "ALL_PROXY"),
                                   "https://velnor.example"),
            "proxy http://us/ (from ALL_PROXY)");
}

// libcurl reaches these hosts without the proxy: the person's own, then this computer's.
TEST(TransportDebug, ThisComputerIsAddedToTheHostsReachedDirectly) {
  EXPECT_EQ(hosts_reached_directly(ProxySettings{}), "localhost,127.0.0.0/8,::1");
  EXPECT_EQ(hosts_reached_directly(proxy_settings("http://p:1", "a.example, .b.example", "x")),
            "a.example, .b.example,localhost,127.0.0.0/8,::1");
}

}  // namespace
}  // namespace velnor
