// The real program over real TLS on this computer: velnor_test_roots, built with the test CA among
// the compiled-in roots, trusts a server chained to it and nothing the system's certificate
// variables name; the shipped velnor does not trust the test CA at all; and a build whose bundle
// holds no certificate trusts no server, instead of falling back to what its TLS library would
// trust by itself. The servers are reached by the name localhost, which every TLS library matches
// (Windows' own does not match a certificate to an IP address), so that the same tests run against
// velnor.exe.
#include "support/certificates.hpp"
#include "support/fake_service.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <sstream>

namespace velnor::test_support {
namespace {

const Json catalogue = Json::array({{{"name", "search_records"}, {"title", "Find records"}}});
const std::string list_output =
    "search_records  Find records\n\n1 tools. See what one takes with: velnor help <tool>\n";

// A certificate for the name the tests reach their servers by.
const CertificateOptions for_localhost{.common_name = "localhost", .alt_name = "DNS:localhost"};

std::string address_of(const FakeService& service) {
  return "https://localhost:" + std::to_string(service.port());
}

std::string unreachable(const std::string& server) {
  return "Could not reach Velnor at " + server + ". Check your connection and try again.\n";
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The name OpenSSL looks a CA up by in a certificate folder.
std::string folder_name(const TlsIdentity& ca) {
  int ok = 0;
  std::ostringstream name;
  name << std::hex << std::setw(8) << std::setfill('0')
       << X509_NAME_hash_ex(X509_get_subject_name(ca.certificate.get()), nullptr, nullptr, &ok)
       << ".0";
  return name.str();
}

RunResult run_tools(const std::string& binary, const VelnorRunner& runner) {
  return run_program({binary, "tools"}, runner.environment(), 60);
}

TEST(TrustedRootsOfTheProgram, OnlyTheCompiledInRootsAreTrusted) {
  const TlsIdentity intermediate =
      issue_certificate(test_ca(), {.common_name = "Velnor Test Intermediate CA",
                                    .alt_name = "",
                                    .certificate_authority = true});
  const TlsIdentity other_ca = self_signed_certificate(
      {.common_name = "Velnor Other CA", .alt_name = "", .certificate_authority = true});

  FakeService chained(issue_certificate(intermediate, for_localhost));
  chained.reply("/api/mcp", catalogue_reply(catalogue));
  FakeService other(issue_certificate(other_ca, for_localhost));
  other.reply("/api/mcp", catalogue_reply(catalogue));

  VelnorRunner velnor;
  velnor.set_env("VELNOR_KEY", "the-key");
  // The system's own ways of naming trusted CAs name the other CA: they must change nothing.
  const std::filesystem::path folder = velnor.home() / "certs";
  std::filesystem::create_directories(folder);
  write_file(folder / folder_name(other_ca), other_ca.certificate_pem());
  write_file(velnor.home() / "other-ca.pem", other_ca.certificate_pem());
  velnor.set_env("SSL_CERT_FILE", (velnor.home() / "other-ca.pem").string());
  velnor.set_env("SSL_CERT_DIR", folder.string());
  velnor.set_env("CURL_CA_BUNDLE", (velnor.home() / "other-ca.pem").string());

  velnor.set_env("VELNOR_SERVER", address_of(chained));
  // Should this ever fail, the debug lines on standard error say where velnor connected and what
  // the TLS library answered.
  velnor.set_env("VELNOR_DEBUG", "1");
  const auto trusted = run_tools(velnor_test_roots_binary(), velnor);
  velnor.unset_env("VELNOR_DEBUG");
  EXPECT_EQ(trusted.status, 0) << trusted.err;
  EXPECT_EQ(trusted.out, list_output);
  EXPECT_EQ(chained.requests().size(), 1u);

  velnor.set_env("VELNOR_SERVER", address_of(other));
  const auto refused = run_tools(velnor_test_roots_binary(), velnor);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, unreachable(address_of(other)));
  EXPECT_TRUE(other.requests().empty());

  // The shipped program was built without the test CA.
  velnor.set_env("VELNOR_SERVER", address_of(chained));
  const auto shipped = run_tools(velnor_binary(), velnor);
  EXPECT_EQ(shipped.status, 1);
  EXPECT_EQ(shipped.err, unreachable(address_of(chained)));
  EXPECT_EQ(chained.requests().size(), 1u);
}

TEST(TrustedRootsOfTheProgram, ABundleWithoutACertificateTrustsNoServer) {
  FakeService chained(issue_certificate(test_ca(), for_localhost));
  chained.reply("/api/mcp", catalogue_reply(catalogue));
  FakeService self_signed(self_signed_certificate(for_localhost));
  self_signed.reply("/api/mcp", catalogue_reply(catalogue));

  VelnorRunner velnor;
  velnor.set_env("VELNOR_KEY", "the-key");
  for (const FakeService* service : {&chained, &self_signed}) {
    velnor.set_env("VELNOR_SERVER", address_of(*service));
    const auto refused = run_tools(velnor_no_roots_binary(), velnor);
    EXPECT_EQ(refused.status, 1) << address_of(*service);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, unreachable(address_of(*service)));
    EXPECT_TRUE(service->requests().empty());
  }
}

}  // namespace
}  // namespace velnor::test_support
