// The real program over real TLS on 127.0.0.1: velnor_test_roots, built with the test CA among the
// compiled-in roots, trusts a server chained to it and nothing the system's certificate variables
// name; the shipped velnor does not trust the test CA at all.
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

  FakeService chained(issue_certificate(intermediate, {}));
  chained.reply("/api/mcp", catalogue_reply(catalogue));
  FakeService other(issue_certificate(other_ca, {}));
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

  velnor.set_env("VELNOR_SERVER", chained.address());
  const auto trusted = run_tools(VELNOR_TEST_ROOTS_BINARY, velnor);
  EXPECT_EQ(trusted.status, 0) << trusted.err;
  EXPECT_EQ(trusted.out, list_output);
  EXPECT_EQ(chained.requests().size(), 1u);

  velnor.set_env("VELNOR_SERVER", other.address());
  const auto refused = run_tools(VELNOR_TEST_ROOTS_BINARY, velnor);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, unreachable(other.address()));
  EXPECT_TRUE(other.requests().empty());

  // The shipped program was built without the test CA.
  velnor.set_env("VELNOR_SERVER", chained.address());
  const auto shipped = run_tools(velnor_binary(), velnor);
  EXPECT_EQ(shipped.status, 1);
  EXPECT_EQ(shipped.err, unreachable(chained.address()));
  EXPECT_EQ(chained.requests().size(), 1u);
}

}  // namespace
}  // namespace velnor::test_support
