#include "client/transport.hpp"
#include "client/openssl/root_index.hpp"
#include "json/json_writer.hpp"
#include "support/expected_messages.hpp"
#include "support/fake_service.hpp"
#include "support/fault_server.hpp"
#include "support/no_variables.hpp"
#include "support/tunnel_proxy.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velnor {
namespace {

using test_support::no_variables;

using test_support::FakeService;
using test_support::issue_certificate;
using test_support::Reply;
using test_support::TunnelProxy;

std::set<std::string> header_names(const test_support::RecordedRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.headers)
    names.insert(name);
  return names;
}

TEST(Transport, SendsExactlyTheFixedHeadersAndTheIndentedBody) {
  FakeService service;
  service.reply("/api/mcp", Reply::json(Json{{"result", 1}}, 201));
  Transport transport(service.address(), no_variables);
  const Json body = {{"method", "tools/list"}, {"id", 1}, {"params", Json::object()}};

  const auto answer = transport.post_json("/api/mcp", body, "secret-token");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(owned_json(answer->body.root()), Json({{"result", 1}}));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/mcp");
  EXPECT_EQ(request.body, "{\n  \"id\": 1,\n  \"method\": \"tools/list\",\n  \"params\": {}\n}");
  EXPECT_EQ(header_names(request),
            (std::set<std::string>{"Accept", "Accept-Encoding", "Authorization", "Content-Length",
                                   "Content-Type", "Host", "User-Agent"}));
  EXPECT_EQ(request.header("Accept"), "application/json, text/event-stream");
  EXPECT_EQ(request.header("User-Agent"), "velnor-cli/0.1.35");
  EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
  EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST(Transport, WithoutATokenThereIsNoAuthorizationHeader) {
  FakeService service;
  service.reply("/api/mcp/oauth/token", Reply::json(Json::object()));
  Transport transport(service.address(), no_variables);
  ASSERT_TRUE(transport.post_json("/api/mcp/oauth/token", Json::object(), std::nullopt));
  EXPECT_FALSE(service.requests().at(0).has_header("Authorization"));
}

TEST(Transport, TrailingSlashesGoAndAPathInTheAddressStays) {
  FakeService service;
  service.reply("/api/mcp", Reply::json(Json::object()));
  service.reply("/base/api/mcp", Reply::json(Json::object()));
  for (const std::string suffix : {"/", "///", ""}) {
    Transport transport(service.address() + suffix, no_variables);
    EXPECT_EQ(transport.server(), service.address());
    ASSERT_TRUE(transport.post_json("/api/mcp", Json::object(), std::nullopt));
  }
  Transport with_path(service.address() + "/base/", no_variables);
  EXPECT_EQ(with_path.server(), service.address() + "/base");
  ASSERT_TRUE(with_path.post_json("/api/mcp", Json::object(), std::nullopt));
  EXPECT_EQ(service.requests().back().target, "/base/api/mcp");
  EXPECT_EQ(Transport("////", no_variables).server(), "");
}

TEST(Transport, BodyProblemsGiveANullBodyWithTheStatus) {
  FakeService service;
  const std::string exactly_limit = "\"" + std::string(max_answer_body - 2, 'x') + "\"";
  const std::string over_limit = "\"" + std::string(max_answer_body - 1, 'x') + "\"";
  const std::string inflates_past_limit = "[" + std::string(max_answer_body + 10, ' ') + "]";
  struct Case {
    std::string name;
    Reply reply;
    std::uint16_t status;
    bool body_is_null;
  };
  const std::vector<Case> cases = {
      {"html 500", Reply::text(500, "<html>oops</html>"), 500, true},
      {"no content", Reply::text(204, "", "application/json"), 204, true},
      {"event stream",
       Reply::text(200, "event: message\ndata: {\"result\":{}}\n\n", "text/event-stream"), 200,
       true},
      {"json then garbage", Reply::text(200, "{\"result\":1} x", "application/json"), 200, true},
      {"gzip", Reply::gzip_json("{\"result\":\"zipped\"}"), 200, false},
      {"gzip past the limit", Reply::gzip_json(inflates_past_limit), 200, true},
      {"exactly the limit", Reply::text(200, exactly_limit, "application/json"), 200, false},
      {"one byte over the limit", Reply::text(200, over_limit, "application/json"), 200, true},
  };
  for (const auto& c : cases) {
    service.reply("/" + std::to_string(&c - cases.data()), c.reply);
  }
  Transport transport(service.address(), no_variables);
  for (const auto& c : cases) {
    const auto answer =
        transport.post_json("/" + std::to_string(&c - cases.data()), Json::object(), std::nullopt);
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_EQ(answer->body.root().is_null(), c.body_is_null) << c.name;
  }
}

TEST(Transport, FollowsTenRedirectsButNotEleven) {
  FakeService service;
  for (int hop = 0; hop < 11; ++hop) {
    Reply redirect = Reply::text(307, "", "text/plain");
    redirect.headers.emplace_back("Location", "/hop" + std::to_string(hop + 1));
    service.reply("/hop" + std::to_string(hop), redirect);
  }
  service.reply("/hop10", Reply::json(Json{{"arrived", true}}));
  Reply last = Reply::text(307, "", "text/plain");
  last.headers.emplace_back("Location", "/end");
  service.reply("/again10", last);
  for (int hop = 0; hop < 10; ++hop) {
    Reply redirect = Reply::text(307, "", "text/plain");
    redirect.headers.emplace_back("Location", "/again" + std::to_string(hop + 1));
    service.reply("/again" + std::to_string(hop), redirect);
  }
  service.reply("/end", Reply::json(Json{{"arrived", true}}));
  Transport transport(service.address(), no_variables);

  const auto ten = transport.post_json("/hop0", Json::object(), std::nullopt);
  ASSERT_TRUE(ten.has_value());
  EXPECT_EQ(owned_json(ten->body.root()), Json({{"arrived", true}}));
  EXPECT_EQ(service.requests().back().method, "POST");  // 307 keeps the method

  const auto eleven = transport.post_json("/again0", Json::object(), std::nullopt);
  EXPECT_EQ(eleven.error(), "Could not reach Velnor at " + service.address() +
                                ". Check your connection and try again.");
}

TEST(Transport, FailuresBeforeTheStatusLineNameTheServerOnly) {
  FakeService service;
  Transport sending_nothing(service.address(), no_variables);
  const auto bad_token = sending_nothing.post_json("/api/mcp", Json::object(), "a\nInjected: 1");
  EXPECT_EQ(bad_token.error(), "Could not reach Velnor at " + service.address() +
                                   ". Check your connection and try again.");
  EXPECT_FALSE(sending_nothing.post_json("/api/mcp", Json::object(), "a\x7f").has_value());
  EXPECT_TRUE(service.requests().empty());

  const std::pair<std::string, std::string> unreachable[] = {
      {"plain words", "plain words"},
      {"127.0.0.1:1", "127.0.0.1:1"},
      {"ftp://127.0.0.1/", "ftp://127.0.0.1"},
      {"", ""},
      {"http://127.0.0.1:1", "http://127.0.0.1:1"},
  };
  for (const auto& [address, shown] : unreachable) {
    Transport transport(address, no_variables);
    EXPECT_EQ(transport.post_json("/api/mcp", Json::object(), std::nullopt).error(),
              "Could not reach Velnor at " + shown + ". Check your connection and try again.")
        << address;
  }
}

// Only the roots the transport is given are trusted: the compiled-in bundle does not vouch for a
// self-signed test certificate, an empty or broken bundle vouches for nothing, and the certificate
// itself as the bundle is trusted, also when a plain-HTTP address redirects there.
TEST(Transport, TrustsExactlyTheRootsItIsGiven) {
  FakeService secure(FakeService::Scheme::https_self_signed);
  secure.reply("/api/mcp", Reply::json(Json{{"secure", true}}));
  FakeService plain;
  Reply upgrade = Reply::text(307, "", "text/plain");
  upgrade.headers.emplace_back("Location", secure.address() + "/api/mcp");
  plain.reply("/api/mcp", upgrade);

  const std::string broken = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
  const std::optional<std::string> compiled_in;
  const struct {
    std::string name;
    std::string server;
    std::optional<std::string> roots_pem;  // none: the compiled-in roots
    bool trusted;
    bool names_the_roots_variables = false;  // a root that vouches for it was looked for
  } cases[] = {
      {"compiled-in roots", secure.address(), compiled_in, false, true},
      {"no roots", secure.address(), "", false},
      {"a broken bundle", secure.address(), broken, false},
      {"the service's certificate", secure.address(), secure.certificate_pem(), true},
      {"redirected from http", plain.address(), secure.certificate_pem(), true},
      {"redirected, compiled-in roots", plain.address(), compiled_in, false, true},
  };
  std::size_t served = 0;
  for (const auto& c : cases) {
    const OwnedRootSet bundle(c.roots_pem.value_or(""));
    Transport transport(c.server, no_variables, c.roots_pem ? bundle.roots() : compiled_in_roots());
    const auto answer = transport.post_json("/api/mcp", Json::object(), "token");
    if (c.trusted) {
      ASSERT_TRUE(answer.has_value()) << c.name;
      EXPECT_EQ(answer->status, 200) << c.name;
      EXPECT_EQ(owned_json(answer->body.root()), (Json{{"secure", true}})) << c.name;
      ++served;
    } else {
      const std::string unreachable = transport.unreachable_message();
      EXPECT_EQ(answer.error(), c.names_the_roots_variables
                                    ? test_support::with_untrusted_certificate_line(unreachable)
                                    : unreachable)
          << c.name;
    }
    // Nothing reaches a service that is not trusted.
    EXPECT_EQ(secure.requests().size(), served) << c.name;
  }
}

TEST(Transport, KeepsOneConnectionForTheRequestsOfARun) {
  FakeService service;
  service.reply("/api/mcp", Reply::json(Json::object()));
  Transport transport(service.address(), no_variables);
  ASSERT_TRUE(transport.post_json("/api/mcp", Json::object(), "t"));
  ASSERT_TRUE(transport.post_json("/api/mcp", Json::object(), "t"));
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

TEST(ProxySettings, TakesTheFirstVariableThatNamesAProxyAndNoProxyBeforeItsLowerCase) {
  struct Case {
    std::map<std::string, std::string, std::less<>> variables;
    std::string proxy;
    std::string no_proxy;
    std::vector<std::string> passed_over;
  };
  const std::vector<Case> cases = {
      {{}, "", "", {}},
      {{{"http_proxy", "http://h:1"}, {"HTTPS_PROXY", "http://s:2"}}, "http://s:2", "", {}},
      {{{"ALL_PROXY", ""}, {"all_proxy", "http://a:3"}}, "http://a:3", "", {}},
      {{{"ALL_PROXY", "::: not a proxy"}, {"HTTP_PROXY", "proxy.local:8080"}},
       "proxy.local:8080",
       "",
       {"ALL_PROXY is passed over: it is not an address"}},
      // Every scheme of a proxy that libcurl speaks, SOCKS included, in any case.
      {{{"ALL_PROXY", "socks5h://127.0.0.1:1080"}}, "socks5h://127.0.0.1:1080", "", {}},
      {{{"HTTPS_PROXY", "SOCKS5://p:1"}}, "SOCKS5://p:1", "", {}},
      {{{"all_proxy", "socks4a://p:1"}, {"http_proxy", "socks4://q:1"}}, "socks4a://p:1", "", {}},
      {{{"https_proxy", "https://p:443"}}, "https://p:443", "", {}},
      // socks:// is SOCKS4, as libcurl reads it, and handed to libcurl so that no version of it
      // can read it otherwise.
      {{{"all_proxy", "socks://p:1080/"}}, "socks4://p:1080/", "", {}},
      {{{"ALL_PROXY", "SOCKS://user:pw@p:1"}}, "socks4://user:pw@p:1/", "", {}},
      {{{"ALL_PROXY", "socks:/p:1080"}}, "socks4://p:1080/", "", {}},
      {{{"ALL_PROXY", "socks://%7fp:1080"}, {"all_proxy", "http://%0Ap"}, {"HTTPS_PROXY", "p:2"}},
       "p:2",
       "",
       {"ALL_PROXY is passed over: its host holds a control character",
        "all_proxy is passed over: it is not an address"}},
      // A user name or password holding a control character, written as it is or encoded, would
      // make libcurl drop the proxy without a word; other encoded bytes are the person's own.
      {{{"ALL_PROXY", "http://us%0Aer:pw@p:1"},
        {"all_proxy", "socks5h://u:p%00w@p:1"},
        {"HTTPS_PROXY", "http://u:%7f@p:1"},
        {"https_proxy", "http://u%1F@p:1"},
        {"HTTP_PROXY", "http://u%41:p%2F%23%20ss@ok:1"}},
       "http://u%41:p%2F%23%20ss@ok:1",
       "",
       {"ALL_PROXY is passed over: its user name or password holds a control character",
        "all_proxy is passed over: its user name or password holds a control character",
        "HTTPS_PROXY is passed over: its user name or password holds a control character",
        "https_proxy is passed over: its user name or password holds a control character"}},
      // What is no proxy is passed over, and said why without the value, which may hold a password.
      {{{"ALL_PROXY", "ftp://user:secret@p:21"},
        {"HTTPS_PROXY", "dict://p:1"},
        {"https_proxy", "http://"},
        {"HTTP_PROXY", "ftp.example:3128"},
        {"http_proxy", "socks5://p:1"}},
       "socks5://p:1",
       "",
       {"ALL_PROXY is passed over: its scheme ftp is not one of a proxy (http, https, socks, "
        "socks4, socks4a, socks5, socks5h)",
        "HTTPS_PROXY is passed over: its scheme dict is not one of a proxy (http, https, socks, "
        "socks4, socks4a, socks5, socks5h)",
        "https_proxy is passed over: it is not an address",
        "HTTP_PROXY is passed over: its scheme ftp is not one of a proxy (http, https, socks, "
        "socks4, socks4a, socks5, socks5h)"}},
      {{{"NO_PROXY", "a.example"}, {"no_proxy", "b.example"}}, "", "a.example", {}},
      {{{"NO_PROXY", ""}, {"no_proxy", "b.example"}}, "", "", {}},
      {{{"no_proxy", "b.example,c.example"}}, "", "b.example,c.example", {}},
  };
  for (const auto& c : cases) {
    const auto settings = read_proxy_settings(MapEnvironment(c.variables));
    EXPECT_EQ(settings.proxy, c.proxy) << c.proxy;
    EXPECT_EQ(settings.no_proxy, c.no_proxy) << c.proxy;
    EXPECT_EQ(settings.passed_over, c.passed_over) << c.proxy;
    EXPECT_FALSE(settings.unusable) << c.proxy;
  }
}

// A proxy that was asked for is never bypassed: when every variable that is set to something names
// no proxy that can be used, nothing is sent, and the message names the variables, never their
// values. Set to nothing, a variable asks for no proxy; so does a "*" in NO_PROXY.
TEST(ProxySettings, AProxyAskedForThatCannotBeUsedStopsTheRequest) {
  FakeService service;
  service.reply("/api/mcp", Reply::json(Json::object()));
  const struct {
    std::map<std::string, std::string, std::less<>> variables;
    std::string message;  // empty: the request is sent
  } cases[] = {
      {{{"HTTPS_PROXY", "http://SECRET@127.0.0.1:3128 "}},
       "The proxy that HTTPS_PROXY names cannot be used: it is not an address. Nothing was sent. "
       "Correct HTTPS_PROXY, or set it to nothing to connect without a proxy."},
      {{{"ALL_PROXY", ""},
        {"all_proxy", "socks5://SECRET%0A:x@127.0.0.1:1"},
        {"http_proxy", "http://SECRET:pass/word@127.0.0.1:1"}},
       "None of the proxies that all_proxy, http_proxy name can be used (all_proxy: its user name "
       "or password holds a control character; http_proxy: it is not an address). Nothing was "
       "sent. Correct them, or set them to nothing to connect without a proxy."},
      // Both cases of a name set alike (one variable on Windows) are named once.
      {{{"https_proxy", "http://SECRET@p:1 "}, {"HTTPS_PROXY", "http://SECRET@p:1 "}},
       "The proxy that HTTPS_PROXY names cannot be used: it is not an address. Nothing was sent. "
       "Correct HTTPS_PROXY, or set it to nothing to connect without a proxy."},
      {{{"ALL_PROXY", ""}, {"HTTPS_PROXY", ""}}, ""},
      {{{"HTTPS_PROXY", "ftp://SECRET@p:21"}, {"no_proxy", "example.test, *"}}, ""},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    const auto settings = read_proxy_settings(MapEnvironment(c.variables));
    EXPECT_EQ(settings.unusable.value_or(""), c.message);
    EXPECT_EQ(settings.proxy, "");
    Transport transport(service.address(), MapEnvironment(c.variables));
    const auto prepared = transport.prepare();
    const auto answer = transport.post_json("/api/mcp", Json::object(), "token");
    if (c.message.empty()) {
      EXPECT_TRUE(prepared.has_value());
      ASSERT_TRUE(answer.has_value()) << answer.error();
      ++sent;
    } else {
      ASSERT_FALSE(prepared.has_value());
      EXPECT_EQ(prepared.error(), c.message);
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), c.message);
      EXPECT_EQ(answer.error().find("SECRET"), std::string::npos);
    }
  }
  EXPECT_EQ(service.requests().size(), sent);
}

// An https service that only a proxy can reach: its name is not in any resolver, and its
// certificate, chained to the test CA, is for that name.
struct ServiceBehindAProxy {
  FakeService service{
      issue_certificate(test_support::test_ca(),
                        {.common_name = "velnor.invalid", .alt_name = "DNS:velnor.invalid"})};
  ServiceBehindAProxy() { service.reply("/api/mcp", Reply::json(Json{{"via", "tunnel"}})); }
};

// socks:// means SOCKS4, whose client resolves the name itself: the service's address is a number
// here, which only the proxy connects to (to the service on this computer).
TEST(Transport, GoesThroughASocksProxyWrittenWithoutItsVersion) {
  FakeService service(
      issue_certificate(test_support::test_ca(), {.common_name = "", .alt_name = "IP:192.0.2.1"}));
  service.reply("/api/mcp", Reply::json(Json{{"via", "socks4"}}));
  TunnelProxy proxy;
  proxy.route("192.0.2.1:443", service.port());
  Transport transport("https://192.0.2.1",
                      MapEnvironment({{"all_proxy", "socks://" + proxy.authority()}}));
  const auto answer = transport.post_json("/api/mcp", Json::object(), "token");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(owned_json(answer->body.root()), Json({{"via", "socks4"}}));
  EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"192.0.2.1:443"});
}

// Through an HTTP proxy's CONNECT and through SOCKS, from whichever variable names it; a SOCKS
// proxy that resolves the name itself (socks5h) is the only way to this service.
TEST(Transport, GoesThroughAnHttpOrSocksProxy) {
  ServiceBehindAProxy behind;
  TunnelProxy proxy;
  proxy.route("velnor.invalid:443", behind.service.port());
  const std::pair<std::string, std::string> variables[] = {
      {"HTTPS_PROXY", "http://" + proxy.authority()},
      {"ALL_PROXY", "socks5h://" + proxy.authority()},
      {"HTTPS_PROXY", "socks5h://" + proxy.authority()},
      {"http_proxy", "SOCKS5H://" + proxy.authority()},
  };
  std::size_t tunnels = 0;
  for (const auto& [name, value] : variables) {
    Transport transport("https://velnor.invalid",
                        MapEnvironment({{name, value}, {"NO_PROXY", ""}}));
    const auto answer = transport.post_json("/api/mcp", Json::object(), "token");
    ASSERT_TRUE(answer.has_value()) << name << "=" << value;
    EXPECT_EQ(owned_json(answer->body.root()), Json({{"via", "tunnel"}})) << name << "=" << value;
    EXPECT_EQ(proxy.tunnels().size(), ++tunnels) << name << "=" << value;
    EXPECT_EQ(proxy.tunnels().back(), "velnor.invalid:443");
  }
  EXPECT_EQ(behind.service.requests().size(), tunnels);
}

// This computer is reached directly whatever the proxy variables say (here a proxy that would
// answer for anything): plain http through a proxy would hand the key to the proxy's computer.
TEST(Transport, ThisComputerIsAlwaysReachedDirectly) {
  FakeService service;
  service.reply("/api/mcp", Reply::json(Json{{"via", "direct"}}));
  const std::string port = std::to_string(service.port());
  TunnelProxy tunnels;
  FakeService http_proxy;
  for (const std::string host : {"127.0.0.1", "localhost", "LocalHost"}) {
    tunnels.route(host + ":" + port, service.port());
    http_proxy.reply("http://" + host + ":" + port + "/api/mcp",
                     Reply::json(Json{{"via", "proxy"}}));
  }
  const std::pair<std::string, std::string> proxies[] = {
      {"HTTP_PROXY", http_proxy.address()},
      {"ALL_PROXY", "socks5h://" + tunnels.authority()},
      {"all_proxy", "http://" + tunnels.authority()},
  };
  for (const auto& [name, value] : proxies) {
    for (const std::string host : {"127.0.0.1", "localhost", "LocalHost"}) {
      const std::string server = "http://" + host + ":" + port;
      Transport transport(server, MapEnvironment({{name, value}, {"NO_PROXY", "other.example"}}));
      const auto answer = transport.post_json("/api/mcp", Json::object(), "token");
      ASSERT_TRUE(answer.has_value()) << server << " with " << name;
      EXPECT_EQ(owned_json(answer->body.root()), Json({{"via", "direct"}}))
          << server << " with " << name;
    }
    // Whatever answers on ::1 (most likely nothing), the proxy hears nothing of it.
    Transport ipv6("http://[::1]:" + port, MapEnvironment({{name, value}, {"NO_PROXY", ""}}));
    (void)ipv6.post_json("/api/mcp", Json::object(), "token");
  }
  EXPECT_TRUE(http_proxy.requests().empty());
  EXPECT_EQ(tunnels.connections(), 0);
}

// A proxy that will not open the tunnel, or one behind which no TLS connection comes about, means
// the service cannot be reached: the proxy's own answer is never taken for the service's.
TEST(Transport, AProxyThatOpensNoWayThroughMeansTheServiceCannotBeReached) {
  test_support::FaultServer proxy;
  proxy.answer("velnor.invalid:443", test_support::http_answer("HTTP/1.1 403 Forbidden", {}, ""));
  proxy.answer("velnor-closed.invalid:443", "HTTP/1.1 200 Connection established\r\n\r\n");
  for (const std::string server : {"https://velnor.invalid", "https://velnor-closed.invalid"}) {
    Transport transport(server, MapEnvironment({{"HTTPS_PROXY", proxy.address()}}));
    const auto answer = transport.post_json("/api/mcp", Json::object(), std::nullopt);
    ASSERT_FALSE(answer.has_value()) << server << " gave status " << answer->status;
    EXPECT_EQ(answer.error(), transport.unreachable_message());
  }
  EXPECT_EQ(proxy.requests_to("velnor.invalid:443").size(), 1u);
  EXPECT_EQ(proxy.requests_to("velnor-closed.invalid:443").size(), 1u);
}

// Whether a 3xx answer is the answer depends on whether it is followed: one with an empty Location
// is kept with its status and body, one with a Location is followed, 304 too, and where the new
// address cannot be reached, neither can the service. Only an answer's first line is its status
// line: a header that looks like one changes nothing.
TEST(Transport, A3xxAnswerIsTheAnswerUnlessItsLocationIsFollowed) {
  test_support::FaultServer service;
  const std::string nowhere =
      "Location: http://127.0.0.1:" + std::to_string(test_support::refused_port()) + "/api/mcp";
  service.answer("/empty", test_support::http_answer("HTTP/1.1 302 Found", {"Location:   "},
                                                     "{\"result\":{\"tools\":[]}}"));
  service.answer("/moved", test_support::http_answer("HTTP/1.1 302 Found", {nowhere}, ""));
  service.answer("/not-modified",
                 test_support::http_answer("HTTP/1.1 304 Not Modified", {nowhere}, ""));
  service.answer(
      "/status-like-header",
      test_support::http_answer("HTTP/1.1 302 Found", {"HTTP/1.1 200 OK: x", nowhere}, ""));
  service.answer("/huge-status-like-header",
                 test_support::http_answer("HTTP/1.1 200 OK",
                                           {"HTTP/1.1 99999999999999999999999999999: x"}, "{}"));
  Transport transport(service.address(), no_variables);

  const auto ordinary =
      transport.post_json("/huge-status-like-header", Json::object(), std::nullopt);
  ASSERT_TRUE(ordinary.has_value());
  EXPECT_EQ(ordinary->status, 200);
  EXPECT_EQ(owned_json(ordinary->body.root()), Json::object());

  const auto kept = transport.post_json("/empty", Json::object(), std::nullopt);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->status, 302);
  EXPECT_EQ(owned_json(kept->body.root()), (Json{{"result", {{"tools", Json::array()}}}}));
  for (const std::string path : {"/moved", "/not-modified", "/status-like-header"}) {
    const auto followed = transport.post_json(path, Json::object(), std::nullopt);
    ASSERT_FALSE(followed.has_value()) << path << " gave status " << followed->status;
    EXPECT_EQ(followed.error(), transport.unreachable_message());
  }
}

// Plain http crosses the network readable by anyone on it, so it is refused to any host but this
// computer, before anything is sent: here the proxy that every request would go through hears
// nothing.
TEST(Transport, PlainHttpGoesOnlyToThisComputer) {
  FakeService proxy;
  const MapEnvironment env({{"HTTP_PROXY", proxy.address()}, {"HTTPS_PROXY", proxy.address()}});
  for (const std::string server :
       {"http://velnor.example", "http://Velnor.Example:80/base", "http://128.0.0.1",
        "http://127.0.0.1.example", "http://[::2]:8080", "http://10.0.0.1:9"}) {
    Transport transport(server, env);
    const auto answer = transport.post_json("/api/mcp", Json::object(), "token");
    ASSERT_FALSE(answer.has_value()) << server;
    EXPECT_EQ(answer.error(), "Velnor's address " + server +
                                  " uses plain http, which is allowed only to this computer. Use "
                                  "its https:// address.");
  }
  EXPECT_TRUE(proxy.requests().empty());
}

// A redirect is never followed from https to http, nor anywhere plain http may not go; a body that
// carries a secret stays with its origin (here origins differ by port), while other requests keep
// following to another https origin, without the Authorization header.
TEST(Transport, RedirectsNeverTakeASecretElsewhere) {
  FakeService secure(FakeService::Scheme::https_self_signed);
  FakeService other_secure(FakeService::Scheme::https_self_signed);
  FakeService plain;
  FakeService other_plain;
  const OwnedRootSet roots(secure.certificate_pem() + other_secure.certificate_pem());
  for (FakeService* target : {&secure, &other_secure, &plain, &other_plain})
    target->reply("/landed", Reply::json(Json{{"landed", true}}));
  const auto redirect_to = [](const std::string& location) {
    Reply moved = Reply::text(307, "", "text/plain");
    moved.headers.emplace_back("Location", location);
    return moved;
  };
  secure.reply("/to-http", redirect_to(plain.address() + "/landed"));
  secure.reply("/to-other-https", redirect_to(other_secure.address() + "/landed"));
  secure.reply("/to-same-origin", redirect_to("/landed"));
  plain.reply("/to-other-http", redirect_to(other_plain.address() + "/landed"));
  plain.reply("/to-https", redirect_to(secure.address() + "/landed"));

  const struct {
    std::string name;
    FakeService& from;
    std::string path;
    RequestBody kind;
    FakeService& target;
    bool followed;
  } cases[] = {
      {"https to http", secure, "/to-http", RequestBody::plain, plain, false},
      {"https to http, secret", secure, "/to-http", RequestBody::secret, plain, false},
      {"https to another https", secure, "/to-other-https", RequestBody::plain, other_secure, true},
      {"https to another https, secret", secure, "/to-other-https", RequestBody::secret,
       other_secure, false},
      {"same origin, secret", secure, "/to-same-origin", RequestBody::secret, secure, true},
      {"http to another http port", plain, "/to-other-http", RequestBody::plain, other_plain, true},
      {"http to another http port, secret", plain, "/to-other-http", RequestBody::secret,
       other_plain, false},
      {"http to https, secret", plain, "/to-https", RequestBody::secret, secure, false},
  };
  const Json secret_body{{"refresh_token", "r-secret"}};
  for (const auto& c : cases) {
    const std::size_t landed_before = c.target.requests_to("/landed").size();
    Transport transport(c.from.address(), no_variables, roots.roots());
    const auto answer = transport.post_json(c.path, secret_body, "token", c.kind);
    const auto landed = c.target.requests_to("/landed");
    if (c.followed) {
      ASSERT_TRUE(answer.has_value()) << c.name;
      EXPECT_EQ(owned_json(answer->body.root()), Json({{"landed", true}})) << c.name;
      ASSERT_EQ(landed.size(), landed_before + 1) << c.name;
      EXPECT_EQ(landed.back().json(), secret_body) << c.name;
      const bool same_origin = &c.target == &c.from;
      EXPECT_EQ(landed.back().has_header("Authorization"), same_origin) << c.name;
    } else {
      ASSERT_FALSE(answer.has_value()) << c.name;
      EXPECT_EQ(answer.error(), transport.unreachable_message()) << c.name;
      EXPECT_EQ(landed.size(), landed_before) << c.name;
    }
  }
}

}  // namespace
}  // namespace velnor
