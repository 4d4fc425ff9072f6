// What the transport gives away to a place other than the service it was pointed at: the bearer
// token never follows a redirect to another origin, and a certificate for another name is refused.
#include "client/openssl/root_index.hpp"
#include "client/transport.hpp"
#include "support/fake_service.hpp"
#include "support/no_variables.hpp"

#include <gtest/gtest.h>

namespace velnor {
namespace {

using test_support::no_variables;

using test_support::FakeService;
using test_support::Reply;

constexpr std::string_view token = "BEARERMARKER-5c2e";

Reply redirect_to(const std::string& location) {
  Reply reply = Reply::text(307, "", "text/plain");
  reply.headers.emplace_back("Location", location);
  return reply;
}

TEST(TransportOrigin, TheTokenGoesOnlyToTheOriginItWasMeantFor) {
  FakeService first;
  FakeService other_port;
  FakeService other_scheme(FakeService::Scheme::https_self_signed);
  for (FakeService* service : {&first, &other_port, &other_scheme}) {
    service->reply("/moved", Reply::json(Json{{"moved", true}}));
  }
  const std::string port = std::to_string(first.port());
  const struct {
    const char* name;
    std::string location;
    FakeService& target;
    bool same_origin;
  } cases[] = {
      {"same origin", "/moved", first, true},
      {"another port", other_port.address() + "/moved", other_port, false},
      {"another host, same port", "http://localhost:" + port + "/moved", first, false},
      {"another scheme and port", other_scheme.address() + "/moved", other_scheme, false},
  };
  for (const auto& c : cases) {
    first.reply("/api/mcp", redirect_to(c.location));
    const std::size_t before = c.target.requests_to("/moved").size();
    // The https service's own certificate is trusted, so that only the origin can stop the token.
    const OwnedRootSet roots(other_scheme.certificate_pem());
    Transport transport(first.address(), no_variables, roots.roots());
    const auto answer = transport.post_json("/api/mcp", Json::object(), token);

    const auto arrived = c.target.requests_to("/moved");
    if (c.same_origin) {
      ASSERT_TRUE(answer.has_value()) << c.name;
      ASSERT_EQ(arrived.size(), before + 1) << c.name;
      EXPECT_EQ(arrived.back().header("Authorization"), "Bearer " + std::string(token)) << c.name;
      continue;
    }
    // Whether the redirect is followed at all is the transport's choice; what it may never do is
    // carry the token along.
    for (std::size_t i = before; i < arrived.size(); ++i) {
      EXPECT_FALSE(arrived[i].has_header("Authorization")) << c.name;
      EXPECT_EQ(arrived[i].body.find(token), std::string::npos) << c.name;
    }
  }
}

TEST(TransportOrigin, ACertificateForAnotherNameIsRefused) {
  // The certificate names 127.0.0.1 and is trusted; reached as localhost it is the right
  // certificate for the wrong name.
  FakeService secure(FakeService::Scheme::https_self_signed);
  secure.reply("/api/mcp", Reply::json(Json::object()));
  const std::string port = std::to_string(secure.port());

  const OwnedRootSet roots(secure.certificate_pem());
  Transport by_its_name("https://127.0.0.1:" + port, no_variables, roots.roots());
  ASSERT_TRUE(by_its_name.post_json("/api/mcp", Json::object(), token).has_value());
  ASSERT_EQ(secure.requests().size(), 1u);

  Transport by_another_name("https://localhost:" + port, no_variables, roots.roots());
  const auto refused = by_another_name.post_json("/api/mcp", Json::object(), token);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), by_another_name.unreachable_message());
  EXPECT_EQ(secure.requests().size(), 1u);
}

}  // namespace
}  // namespace velnor
