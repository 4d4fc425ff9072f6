// The trusted roots over real TLS on 127.0.0.1. The test programs' compiled-in roots are the
// shipped bundle and the build's test CA, so a certificate chained to the test CA stands for one of
// a public CA, and everything else must be refused.
#include "client/openssl/root_index.hpp"
#include "client/transport.hpp"
#include "support/certificates.hpp"
#include "support/expected_messages.hpp"
#include "support/fake_service.hpp"
#include "support/no_variables.hpp"
#include "support/run_velnor.hpp"
#include "support/tunnel_proxy.hpp"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velnor {
namespace {

using test_support::no_variables;

using test_support::CertificateOptions;
using test_support::FakeService;
using test_support::issue_certificate;
using test_support::Reply;
using test_support::self_signed_certificate;
using test_support::test_ca;
using test_support::TlsIdentity;
using test_support::TunnelProxy;
using test_support::with_untrusted_certificate_line;

std::string read_text(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const TlsIdentity& intermediate() {
  static const TlsIdentity made =
      issue_certificate(test_ca(), {.common_name = "Velnor Test Intermediate CA",
                                    .alt_name = "",
                                    .certificate_authority = true});
  return made;
}

// Every root of the compiled-in index is whole, filed under its own subject's hash and in order,
// so the lookup finds each one; and the test CA is among them.
TEST(RootSetView, TheCompiledInIndexFilesEveryRootUnderItsSubject) {
  const RootSetView roots = compiled_in_roots();
  ASSERT_GT(roots.index.size(), 100u);
  EXPECT_TRUE(std::ranges::is_sorted(roots.index, {}, &RootEntry::subject_hash));
  const OwnedRootSet test_ca_bundle(read_text(test_support::test_ca_pem_path()));
  ASSERT_EQ(test_ca_bundle.roots().index.size(), 1u);
  const std::string_view test_ca_der = test_ca_bundle.roots().certificates;

  bool test_ca_found = false;
  std::size_t next_offset = 0;
  for (const RootEntry& entry : roots.index) {
    ASSERT_LE(std::size_t{entry.offset} + entry.size, roots.certificates.size());
    next_offset = std::max<std::size_t>(next_offset, std::size_t{entry.offset} + entry.size);
    const std::string_view der = roots.certificates.substr(entry.offset, entry.size);
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* next = start;
    const std::unique_ptr<X509, test_support::X509Free> cert(
        d2i_X509(nullptr, &next, static_cast<long>(der.size())));
    ASSERT_TRUE(cert) << "entry at " << entry.offset;
    EXPECT_EQ(next, start + der.size());
    int ok = 0;
    EXPECT_EQ(X509_NAME_hash_ex(X509_get_subject_name(cert.get()), nullptr, nullptr, &ok),
              entry.subject_hash);
    if (der == test_ca_der) test_ca_found = true;
  }
  EXPECT_EQ(next_offset, roots.certificates.size());
  EXPECT_TRUE(test_ca_found);
}

TEST(OwnedRootSet, KeepsEveryCertificateOfAPemBundleAndSkipsTheRest) {
  const std::string one = self_signed_certificate({}).certificate_pem();
  const std::string two = self_signed_certificate({.common_name = "other"}).certificate_pem();
  const OwnedRootSet bundle("a comment\n" + one + "\n" + two +
                            "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  EXPECT_EQ(bundle.roots().index.size(), 2u);
  EXPECT_TRUE(OwnedRootSet("").roots().index.empty());
  EXPECT_TRUE(OwnedRootSet("no certificate here").roots().index.empty());
}

// With the compiled-in roots, a server is trusted when its chain leads to one of them through the
// certificates it sends, for the name it is reached by, within the certificates' dates. Only a
// chain that leads to no trusted root has the message name the variables that add one.
TEST(RootSetView, AcceptOnlyAValidChainToACompiledInRootForTheServersName) {
  const TlsIdentity other_ca = self_signed_certificate(
      {.common_name = "Another CA", .alt_name = "", .certificate_authority = true});
  TlsIdentity without_intermediate = issue_certificate(intermediate(), {});
  without_intermediate.chain.clear();
  const struct {
    std::string name;
    TlsIdentity identity;
    bool trusted;
    bool root_missing = false;  // a root added to the trusted ones would mend it
  } cases[] = {
      {"chained through an intermediate", issue_certificate(intermediate(), {}), true},
      {"issued by the root itself", issue_certificate(test_ca(), {}), true},
      {"self-signed", self_signed_certificate({}), false, true},
      {"another CA's", issue_certificate(other_ca, {}), false, true},
      {"expired", issue_certificate(intermediate(), {.expired = true}), false},
      {"for another name",
       issue_certificate(intermediate(),
                         {.common_name = "velnor.invalid", .alt_name = "DNS:velnor.invalid"}),
       false},
      {"intermediate not sent", without_intermediate, false, true},
  };
  for (const auto& c : cases) {
    FakeService service(c.identity);
    service.reply("/api/mcp", Reply::json(Json{{"secure", true}}));
    Transport transport(service.address(), no_variables);
    const auto answer = transport.post_json("/api/mcp", Json::object(), "token");
    if (c.trusted) {
      ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
      EXPECT_EQ(owned_json(answer->body.root()), (Json{{"secure", true}})) << c.name;
      EXPECT_EQ(service.requests().size(), 1u) << c.name;
    } else {
      ASSERT_FALSE(answer.has_value()) << c.name;
      const std::string unreachable = transport.unreachable_message();
      EXPECT_EQ(answer.error(),
                c.root_missing ? with_untrusted_certificate_line(unreachable) : unreachable)
          << c.name;
      EXPECT_TRUE(service.requests().empty()) << c.name;
    }
  }
}

// An HTTPS proxy's certificate is checked against the same roots as the service's.
TEST(RootSetView, AnHttpsProxyIsCheckedAgainstTheSameRoots) {
  const struct {
    std::string name;
    TlsIdentity identity;
    bool trusted;
  } cases[] = {
      {"chained to a compiled-in root", issue_certificate(intermediate(), {}), true},
      {"self-signed", self_signed_certificate({}), false},
  };
  // The service is reached only through the proxy (this computer never is), under a name that
  // its certificate, chained to the test CA, is for.
  FakeService service(issue_certificate(
      test_ca(), {.common_name = "velnor.invalid", .alt_name = "DNS:velnor.invalid"}));
  service.reply("/api/mcp", Reply::json(Json{{"via", "proxy"}}));
  for (const auto& c : cases) {
    TunnelProxy proxy(c.identity);
    proxy.route("velnor.invalid:443", service.port());
    const MapEnvironment env({{"HTTPS_PROXY", "https://" + proxy.authority()}});
    Transport transport("https://velnor.invalid", env);
    const auto answer = transport.post_json("/api/mcp", Json::object(), std::nullopt);
    if (c.trusted) {
      ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
      EXPECT_EQ(owned_json(answer->body.root()), (Json{{"via", "proxy"}})) << c.name;
      EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"velnor.invalid:443"}) << c.name;
    } else {
      ASSERT_FALSE(answer.has_value()) << c.name;
      EXPECT_EQ(answer.error(), with_untrusted_certificate_line(transport.unreachable_message()))
          << c.name;
      EXPECT_TRUE(proxy.tunnels().empty()) << c.name;
    }
  }
}

// Whether an OpenSSL client with this context verifies the server at 127.0.0.1:port.
bool verifies_server(SSL_CTX* context, int port) {
  const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context), SSL_free);
  BIO* connection = BIO_new_connect(("127.0.0.1:" + std::to_string(port)).c_str());
  if (!ssl || connection == nullptr) return false;
  SSL_set_bio(ssl.get(), connection, connection);  // the SSL owns it now
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), "127.0.0.1");
  return SSL_connect(ssl.get()) == 1 && SSL_get_verify_result(ssl.get()) == X509_V_OK;
}

// A libcurl built to fall back to OpenSSL's default locations fills the context's certificate
// store with the system's roots, after the program has set the context up. Whatever that store
// holds, before or after, only the roots given are trusted.
TEST(RootSetView, WhatTheContextsOwnStoreHoldsCountsForNothing) {
  const TlsIdentity fallback_ca = self_signed_certificate(
      {.common_name = "A System CA", .alt_name = "", .certificate_authority = true});
  FakeService by_fallback_ca(issue_certificate(fallback_ca, {}));
  FakeService by_test_ca(issue_certificate(test_ca(), {}));
  for (const bool filled_before : {true, false}) {
    SCOPED_TRACE(filled_before ? "filled before" : "filled after");
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(
        SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    ASSERT_TRUE(context);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    X509_STORE* own_store = SSL_CTX_get_cert_store(context.get());
    const auto fill = [&] {
      ASSERT_EQ(X509_STORE_add_cert(own_store, fallback_ca.certificate.get()), 1);
    };
    if (filled_before) fill();
    ASSERT_TRUE(trust_roots(context.get(), compiled_in_roots()));
    if (!filled_before) fill();
    EXPECT_FALSE(verifies_server(context.get(), by_fallback_ca.port()));
    EXPECT_TRUE(verifies_server(context.get(), by_test_ca.port()));
  }
  // The same store without the program's set-up does trust the fallback CA: the check above can
  // fail.
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> plain(SSL_CTX_new(TLS_client_method()),
                                                                SSL_CTX_free);
  ASSERT_EQ(X509_STORE_add_cert(SSL_CTX_get_cert_store(plain.get()), fallback_ca.certificate.get()),
            1);
  EXPECT_TRUE(verifies_server(plain.get(), by_fallback_ca.port()));
}

// A company renews its root with a new key under the same name as one velnor already carries: the
// added root is looked at too, and a server chained to it is trusted; without it, it is not.
TEST(RootSetView, AnAddedRootWithTheSubjectOfACompiledInOneIsTrustedToo) {
  const TlsIdentity renewed = self_signed_certificate(
      {.common_name = "Velnor Test Root CA", .alt_name = "", .certificate_authority = true});
  ASSERT_EQ(X509_NAME_cmp(X509_get_subject_name(renewed.certificate.get()),
                          X509_get_subject_name(test_ca().certificate.get())),
            0);
  FakeService service(issue_certificate(renewed, {}));
  service.reply("/api/mcp", test_support::Reply::json(Json::object()));
  const test_support::TempDir folder;
  const auto ca_file = folder.path() / "renewed.pem";
  std::ofstream(ca_file) << renewed.certificate_pem();

  Transport without(service.address(), MapEnvironment());
  EXPECT_FALSE(without.post_json("/api/mcp", Json::object(), std::nullopt).has_value());
  MapEnvironment env;
  env.set("VELNOR_EXTRA_CA_CERTS", ca_file.string());
  Transport with(service.address(), env);
  const auto answer = with.post_json("/api/mcp", Json::object(), std::nullopt);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(service.requests().size(), 1u);
}

int accept_anything(int, X509_STORE_CTX*) {
  return 1;
}

// Set up as the most trusting libcurl would leave a context (verification off, a callback that
// accepts every certificate, TLS 1.0 allowed), the context comes out of velnor's set-up refusing,
// in the handshake itself, a server its roots do not vouch for, and TLS older than 1.2.
TEST(RootSetView, TheSetUpMakesVelnorsVerdictFinalAndTls12TheFloor) {
  const TlsIdentity other_ca = self_signed_certificate(
      {.common_name = "A CA velnor does not trust", .alt_name = "", .certificate_authority = true});
  FakeService by_other_ca(issue_certificate(other_ca, {}));
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  SSL_CTX_free);
  ASSERT_TRUE(context);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, accept_anything);
  ASSERT_EQ(SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION), 1);

  ASSERT_TRUE(trust_roots(context.get(), compiled_in_roots()));
  EXPECT_EQ(SSL_CTX_get_verify_mode(context.get()), SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_CTX_get_verify_callback(context.get()), nullptr);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), TLS1_2_VERSION);

  const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
  BIO* connection = BIO_new_connect(("127.0.0.1:" + std::to_string(by_other_ca.port())).c_str());
  ASSERT_TRUE(ssl && connection != nullptr);
  SSL_set_bio(ssl.get(), connection, connection);
  EXPECT_NE(SSL_connect(ssl.get()), 1);
  EXPECT_NE(SSL_get_verify_result(ssl.get()), X509_V_OK);
}

// The roots a person adds reach every TLS connection, the one to an HTTPS proxy included.
TEST(RootSetView, AddedRootsAreTrustedForAnHttpsProxyToo) {
  const TlsIdentity company_ca = self_signed_certificate(
      {.common_name = "Example Corp Proxy CA", .alt_name = "", .certificate_authority = true});
  const test_support::TempDir folder;
  const auto ca_file = folder.path() / "company.pem";
  std::ofstream(ca_file) << company_ca.certificate_pem();

  // The service is reached only through the proxy (this computer never is), under a name that its
  // certificate, chained to the test CA, is for; the proxy's certificate is the company's.
  FakeService service(issue_certificate(
      test_ca(), {.common_name = "velnor.invalid", .alt_name = "DNS:velnor.invalid"}));
  service.reply("/api/mcp", Reply::json(Json{{"via", "proxy"}}));
  for (const bool added : {false, true}) {
    TunnelProxy proxy(issue_certificate(company_ca, {}));
    proxy.route("velnor.invalid:443", service.port());
    MapEnvironment env({{"HTTPS_PROXY", "https://" + proxy.authority()}});
    if (added) env.set("VELNOR_EXTRA_CA_CERTS", ca_file.string());
    Transport transport("https://velnor.invalid", env);
    const auto answer = transport.post_json("/api/mcp", Json::object(), std::nullopt);
    if (added) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(owned_json(answer->body.root()), (Json{{"via", "proxy"}}));
      EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"velnor.invalid:443"});
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), with_untrusted_certificate_line(transport.unreachable_message()));
      EXPECT_TRUE(proxy.tunnels().empty());
    }
  }
  EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
}  // namespace velnor
