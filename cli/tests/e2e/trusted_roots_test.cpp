// The real program over real TLS on this computer: velnor_test_roots, built with the test CA among
// the compiled-in roots, trusts a server chained to it and nothing the system's certificate
// variables name; the shipped velnor does not trust the test CA at all; and a build whose bundle
// holds no certificate trusts no server, instead of falling back to what its TLS library would
// trust by itself. The servers are reached by the name localhost, which every TLS library matches
// (Windows' own does not match a certificate to an IP address), so that the same tests run against
// velnor.exe.
#include "client/saved_sign_in.hpp"
#include "support/certificates.hpp"
#include "support/expected_messages.hpp"
#include "support/fake_service.hpp"
#include "support/keychain_entries.hpp"
#include "support/run_velnor.hpp"
#include "support/seconds_now.hpp"
#include "support/skip_unless_ci.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// The message when the server's certificate chains to no root the program trusts: the
// could-not-reach line, then the line that says so and names the variables that add a root.
std::string untrusted(const std::string& server) {
  return "Could not reach Velnor at " + server + ". Check your connection and try again.\n" +
         std::string(untrusted_certificate_line) + "\n";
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
  EXPECT_EQ(refused.err, untrusted(address_of(other)));
  EXPECT_TRUE(other.requests().empty());

  // The shipped program was built without the test CA.
  velnor.set_env("VELNOR_SERVER", address_of(chained));
  const auto shipped = run_tools(velnor_binary(), velnor);
  EXPECT_EQ(shipped.status, 1);
  EXPECT_EQ(shipped.err, untrusted(address_of(chained)));
  EXPECT_EQ(chained.requests().size(), 1u);
}

// A certificate that is wrong in itself, expired or for another name, is not one that a root added
// by the person would mend: the message stays the could-not-reach line alone.
TEST(TrustedRootsOfTheProgram, OnlyAMissingRootIsNamedAsTheCause) {
  if (velnor_is_windows_program()) {
    GTEST_SKIP() << "Schannel's refusals give libcurl one code for every cause";
  }
  const struct {
    std::string name;
    TlsIdentity identity;
  } cases[] = {
      {"expired",
       issue_certificate(
           test_ca(), {.common_name = "localhost", .alt_name = "DNS:localhost", .expired = true})},
      {"for another name", issue_certificate(test_ca(), {.common_name = "velnor.invalid",
                                                         .alt_name = "DNS:velnor.invalid"})},
  };
  VelnorRunner velnor;
  velnor.set_env("VELNOR_KEY", "the-key");
  for (const auto& c : cases) {
    FakeService service(c.identity);
    velnor.set_env("VELNOR_SERVER", address_of(service));
    const auto refused = run_tools(velnor_test_roots_binary(), velnor);
    EXPECT_EQ(refused.status, 1) << c.name;
    EXPECT_EQ(refused.err, unreachable(address_of(service))) << c.name;
    EXPECT_TRUE(service.requests().empty()) << c.name;
  }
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
    // With no root at all OpenSSL refuses before any chain is looked at, so no cause is named;
    // Schannel gives one code for every refusal, which velnor.exe names as an untrusted root.
    EXPECT_EQ(refused.err, velnor_is_windows_program() ? untrusted(address_of(*service))
                                                       : unreachable(address_of(*service)));
    EXPECT_TRUE(service->requests().empty());
  }
}

// A company's TLS-inspecting proxy re-signs every connection with a CA of its own, which no
// compiled-in root vouches for: velnor trusts it only when the person adds it, with
// VELNOR_EXTRA_CA_CERTS or, once IT has put it among the system's roots, VELNOR_USE_SYSTEM_CA=1.
const TlsIdentity& inspection_ca() {
  static const TlsIdentity made = self_signed_certificate(
      {.common_name = "Example Corp Inspection CA", .alt_name = "", .certificate_authority = true});
  return made;
}

// A path as the program under test reads it: velnor.exe under Wine reaches this computer's files
// through the drive Z:.
std::string path_for_velnor(const std::filesystem::path& path) {
  return velnor_is_windows_program() ? "Z:" + path.string() : path.string();
}

class RootsAPersonAdds : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.reply("/api/mcp", catalogue_reply(catalogue));
    write_file(ca_file_, "The inspection CA of Example Corp\n" + inspection_ca().certificate_pem());
    velnor_.set_env("VELNOR_KEY", "the-key");
    velnor_.set_env("VELNOR_SERVER", address_of(service_));
  }

  // Runs the shipped program with the variables given on top of the runner's.
  RunResult run(const std::map<std::string, std::string>& variables,
                const std::vector<std::string>& words = {"tools"}) const {
    auto environment = velnor_.environment();
    for (const auto& [name, value] : variables)
      environment[name] = value;
    std::vector<std::string> argv{velnor_binary()};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_program(argv, environment, 60);
  }

  FakeService service_{issue_certificate(inspection_ca(), for_localhost)};
  VelnorRunner velnor_;
  const std::filesystem::path ca_file_ = velnor_.home() / "inspection-ca.pem";
};

TEST_F(RootsAPersonAdds, TheInspectingCaIsTrustedOnlyWhenAPersonAddsIt) {
  const std::string ca = ca_file_.string();
  // A folder of certificates named the way OpenSSL looks them up.
  const std::filesystem::path folder = velnor_.home() / "certs";
  std::filesystem::create_directories(folder);
  write_file(folder / folder_name(inspection_ca()), inspection_ca().certificate_pem());
  // A bundle of several certificates, the inspecting CA not the first.
  const TlsIdentity other_ca = self_signed_certificate(
      {.common_name = "Velnor Other CA", .alt_name = "", .certificate_authority = true});
  const std::filesystem::path bundle = velnor_.home() / "bundle.pem";
  write_file(bundle, other_ca.certificate_pem() + "\n" + inspection_ca().certificate_pem());

  const struct {
    std::string name;
    std::map<std::string, std::string> variables;
    bool trusted;
    bool openssl_only = false;  // the system's roots of velnor.exe are Windows' stores instead
  } cases[] = {
      {"no variable", {}, false},
      {"the system's certificate variables alone",
       {{"SSL_CERT_FILE", ca}, {"SSL_CERT_DIR", folder.string()}, {"CURL_CA_BUNDLE", ca}},
       false},
      {"VELNOR_EXTRA_CA_CERTS", {{"VELNOR_EXTRA_CA_CERTS", path_for_velnor(ca_file_)}}, true},
      {"VELNOR_EXTRA_CA_CERTS with a bundle",
       {{"VELNOR_EXTRA_CA_CERTS", path_for_velnor(bundle)}},
       true},
      {"VELNOR_EXTRA_CA_CERTS naming another CA",
       {{"VELNOR_EXTRA_CA_CERTS", path_for_velnor(velnor_.home() / "other.pem")}},
       false},
      {"VELNOR_USE_SYSTEM_CA=1 with SSL_CERT_FILE",
       {{"VELNOR_USE_SYSTEM_CA", "1"}, {"SSL_CERT_FILE", ca}},
       true,
       true},
      {"VELNOR_USE_SYSTEM_CA=1 with SSL_CERT_DIR",
       {{"VELNOR_USE_SYSTEM_CA", "1"},
        {"SSL_CERT_FILE", (velnor_.home() / "none.pem").string()},
        {"SSL_CERT_DIR", folder.string()}},
       true,
       true},
      {"VELNOR_USE_SYSTEM_CA other than 1",
       {{"VELNOR_USE_SYSTEM_CA", "yes"}, {"SSL_CERT_FILE", ca}},
       false},
  };
  write_file(velnor_.home() / "other.pem", other_ca.certificate_pem());
  std::size_t sent = 0;
  for (const auto& c : cases) {
    if (c.openssl_only && velnor_is_windows_program()) continue;
    const auto result = run(c.variables);
    if (c.trusted) {
      ++sent;
      EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
      EXPECT_EQ(result.out, list_output) << c.name;
      EXPECT_EQ(result.err, "") << c.name;
    } else {
      EXPECT_EQ(result.status, 1) << c.name;
      EXPECT_EQ(result.out, "") << c.name;
      EXPECT_EQ(result.err, untrusted(address_of(service_))) << c.name;
    }
    EXPECT_EQ(service_.requests().size(), sent) << c.name;
  }
}

// What SSL_CERT_FILE and SSL_CERT_DIR name is checked before OpenSSL opens it: a FIFO (which
// would block the first read for ever, Tab completion included) or a device stops the command
// with a message naming it. The run's own end is the event waited for; a run still going at the
// time limit is killed and fails the test.
TEST_F(RootsAPersonAdds, TheSystemsRootsVariablesNamingAFifoStopTheCommand) {
  if (velnor_is_windows_program()) GTEST_SKIP() << "velnor.exe takes Windows' stores instead";
  const std::filesystem::path fifo = velnor_.home() / "roots.pem";
  const std::filesystem::path folder = velnor_.home() / "certs";
  std::filesystem::create_directories(folder);
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "0123abcd.0").c_str(), 0600), 0);
  const std::string none = (velnor_.home() / "none.pem").string();
  const struct {
    std::map<std::string, std::string> variables;
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{{"SSL_CERT_FILE", fifo.string()}},
       {"tools"},
       "The file that SSL_CERT_FILE names, " + fifo.string() +
           ", is not a regular file, so velnor does not read roots from it. Name another, or "
           "unset SSL_CERT_FILE."},
      {{{"SSL_CERT_FILE", "/dev/zero"}},
       {"tools"},
       "The file that SSL_CERT_FILE names, /dev/zero, is not a regular file, so velnor does not "
       "read roots from it. Name another, or unset SSL_CERT_FILE."},
      {{{"SSL_CERT_FILE", none}, {"SSL_CERT_DIR", "/nowhere:" + folder.string()}},
       {"tools"},
       "The folder that SSL_CERT_DIR names, " + folder.string() +
           ", holds 0123abcd.0, which is not a regular file, so velnor does not read roots from "
           "it. Name another, or unset SSL_CERT_DIR."},
  };
  for (const auto& c : cases) {
    auto variables = c.variables;
    variables["VELNOR_USE_SYSTEM_CA"] = "1";
    const auto result = run(variables, c.words);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.err, c.message + "\n");
    // Completion asks nothing of a person and shows no message, but it must end too.
    const auto completed = run(variables, {"__complete", "call", ""});
    EXPECT_NE(completed.status, -1) << c.message;
  }
  EXPECT_TRUE(service_.requests().empty());
}

// Added roots come on top of the compiled-in ones, which are still trusted.
TEST_F(RootsAPersonAdds, TheCompiledInRootsStayTrusted) {
  FakeService public_service(issue_certificate(test_ca(), for_localhost));
  public_service.reply("/api/mcp", catalogue_reply(catalogue));
  auto environment = velnor_.environment();
  environment["VELNOR_SERVER"] = address_of(public_service);
  environment["VELNOR_EXTRA_CA_CERTS"] = path_for_velnor(ca_file_);
  environment["VELNOR_USE_SYSTEM_CA"] = "1";
  const auto result = run_program({velnor_test_roots_binary(), "tools"}, environment, 60);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, list_output);
  EXPECT_EQ(public_service.requests().size(), 1u);
}

// The message names the cause in a line of its own, without the certificate's names, which the
// server wrote; the debug lines say what was refused, with those names, and how a root is added.
TEST_F(RootsAPersonAdds, TheDebugLinesSayWhatWasRefusedAndHowToAddARoot) {
  const auto result = run({{"VELNOR_DEBUG", "1"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.ends_with(untrusted(address_of(service_)))) << result.err;
  EXPECT_NE(result.err.find("VELNOR_EXTRA_CA_CERTS=<PEM file>"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("VELNOR_USE_SYSTEM_CA=1"), std::string::npos) << result.err;
  if (!velnor_is_windows_program()) {
    // Schannel's refusal leaves no certificate to name; OpenSSL's does.
    EXPECT_NE(result.err.find("the certificate presented, \"CN=localhost,O=Velnor tests\", "
                              "issued by \"CN=Example Corp Inspection CA,O=Velnor tests\", was "
                              "refused: unable to get local issuer certificate"),
              std::string::npos)
        << result.err;
  }
  EXPECT_TRUE(service_.requests().empty());
}

// A file that cannot be used fails the command with a message that names it, before anything is
// sent, and before a stored sign-in would be renewed (whose failure would otherwise be reported as
// a sign-in that has ended).
TEST_F(RootsAPersonAdds, AFileThatCannotBeUsedStopsTheCommandBeforeAnythingIsSent) {
  write_file(velnor_.home() / "empty.pem", "");
  write_file(velnor_.home() / "garbage.pem",
             "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n");
  const auto cannot_read = [](const std::string& path) {
    return "The file that VELNOR_EXTRA_CA_CERTS names, " + path +
           ", could not be read. Check the path, or unset the variable.\n";
  };
  const auto no_certificate = [](const std::string& path) {
    return "The file that VELNOR_EXTRA_CA_CERTS names, " + path +
           ", holds no PEM certificate. It should hold one or more \"-----BEGIN "
           "CERTIFICATE-----\" blocks.\n";
  };
  const auto damaged = [](const std::string& path, int line, std::string_view what) {
    return "The file that VELNOR_EXTRA_CA_CERTS names, " + path +
           ", holds a damaged certificate: the block that begins on line " + std::to_string(line) +
           " " + std::string(what) + ". Mend or remove that block, or unset the variable.\n";
  };
  // A company bundle in which one certificate is damaged: cut off, or its text changed. Whatever
  // comes after it is not silently lost; the command stops and names the block.
  const std::string good = inspection_ca().certificate_pem();
  const auto lines_of = [](const std::string& text) {
    return static_cast<int>(std::ranges::count(text, '\n'));
  };
  const std::string cut_off = good.substr(0, good.size() / 2);
  write_file(velnor_.home() / "cut-off.pem", good + cut_off + good);
  write_file(velnor_.home() / "changed.pem",
             "# bundle\n" + good + good.substr(0, 40) + "*!*!" + good.substr(44) + good);
  std::filesystem::remove(velnor_.home() / "pipe.pem");
  ASSERT_EQ(::mkfifo((velnor_.home() / "pipe.pem").c_str(), 0600), 0);
  const std::string cut = path_for_velnor(velnor_.home() / "cut-off.pem");
  const std::string changed = path_for_velnor(velnor_.home() / "changed.pem");
  const std::string pipe = path_for_velnor(velnor_.home() / "pipe.pem");
  const std::string two_lines = path_for_velnor(velnor_.home() / "a\nvelnor: b.pem");
  const std::string missing = path_for_velnor(velnor_.home() / "missing.pem");
  const std::string folder = path_for_velnor(velnor_.home());
  const std::string empty = path_for_velnor(velnor_.home() / "empty.pem");
  const std::string garbage = path_for_velnor(velnor_.home() / "garbage.pem");
  const struct {
    std::string file;
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {missing, {"tools"}, cannot_read(missing)},
      {folder, {"tools"}, cannot_read(folder)},
      {empty, {"tools"}, no_certificate(empty)},
      {garbage, {"tools"}, damaged(garbage, 1, "cannot be read")},
      {cut, {"tools"}, damaged(cut, lines_of(good) + 1, "has no end line")},
      {changed, {"tools"}, damaged(changed, lines_of(good) + 2, "cannot be read")},
      // A FIFO would block the first read for ever: it is refused as no regular file is.
      {pipe, {"tools"}, cannot_read(pipe)},
      // Every message is one line, whatever the path holds.
      {two_lines,
       {"tools"},
       cannot_read(path_for_velnor(velnor_.home()) + "/a\\u000avelnor: b.pem")},
      {missing, {"search", "acme"}, cannot_read(missing)},
      // The sign-in neither registers nor starts a browser.
      {missing, {"login", "--no-browser"}, cannot_read(missing)},
  };
  for (const auto& c : cases) {
    const auto result = run({{"VELNOR_EXTRA_CA_CERTS", c.file}}, c.words);
    EXPECT_EQ(result.status, 1) << c.file;
    EXPECT_EQ(result.out, "") << c.file;
    EXPECT_EQ(result.err, c.message) << c.file;
  }
  // A path that is not UTF-8 is named, not taken for no path at all.
  if (!velnor_is_windows_program()) {
    const auto result = run({{"VELNOR_EXTRA_CA_CERTS", "/tmp/caf\xe9.pem"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "VELNOR_EXTRA_CA_CERTS names /tmp/caf\\xe9.pem, a path that is not UTF-8 text, which "
              "velnor does not open. Name the file by a path in UTF-8, or unset the variable.\n");
  }
  EXPECT_TRUE(service_.requests().empty());
  // Commands that send nothing are not stopped.
  const auto help = run({{"VELNOR_EXTRA_CA_CERTS", missing}}, {"--version"});
  EXPECT_EQ(help.status, 0) << help.err;
}

// A stored sign-in that has run out is renewed through the inspecting proxy too: the token request
// goes to the same server with the same roots.
TEST_F(RootsAPersonAdds, ARenewalGoesThroughTheSameServer) {
  const auto keychain = velnor_keychain();
  if (!keychain) VELNOR_SKIP_UNLESS_CI(why_no_keychain());
  velnor_.unset_env("VELNOR_KEY");
  velnor_.inherit_env("DBUS_SESSION_BUS_ADDRESS");
  const std::string server = address_of(service_);
  const auto entry = remove_at_end(server);
  service_.reply("/api/mcp/oauth/token",
                 Reply::json({{"access_token", "access-2"}, {"refresh_token", "refresh-2"}}));
  const Saved ended{"cid", "access-1", "refresh-1", seconds_now() - 10, std::nullopt};

  // With a file that cannot be read, nothing is sent and the sign-in is kept as it was.
  ASSERT_TRUE(keychain->store(server, saved_json(ended)));
  const auto refused = run({{"VELNOR_EXTRA_CA_CERTS", path_for_velnor(velnor_.home() / "no.pem")}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with("The file that VELNOR_EXTRA_CA_CERTS names")) << refused.err;
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_TRUE(keychain->holds_exactly(server, saved_json(ended)));

  const auto renewed = run({{"VELNOR_EXTRA_CA_CERTS", path_for_velnor(ca_file_)}});
  EXPECT_EQ(renewed.status, 0) << renewed.err;
  EXPECT_EQ(renewed.out, list_output);
  const auto renewals = service_.requests_to("/api/mcp/oauth/token");
  ASSERT_EQ(renewals.size(), 1u);
  EXPECT_EQ(renewals[0].json()["refresh_token"], "refresh-1");
  const auto calls = service_.requests_to("/api/mcp");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].header("Authorization"), "Bearer access-2");
}

// velnor.exe takes the system's roots from Windows' root stores: under Wine, the prefix's, to which
// root_store.exe (VELNOR_ROOT_STORE) adds the inspecting CA for the time of the test.
TEST_F(RootsAPersonAdds, TheWindowsRootStoreIsTrustedWhenAsked) {
  const auto helper = command_words("VELNOR_ROOT_STORE");
  if (!velnor_is_windows_program() || helper.empty()) {
    GTEST_SKIP() << "for velnor.exe, with VELNOR_ROOT_STORE naming root_store.exe";
  }
  const auto store = [&](const std::string& action) {
    auto argv = helper;
    argv.push_back(action);
    argv.push_back(path_for_velnor(ca_file_));
    return run_program(argv, launcher_environment(), 60);
  };
  EXPECT_EQ(run({{"VELNOR_USE_SYSTEM_CA", "1"}}).status, 1);
  const auto added = store("add");
  ASSERT_EQ(added.status, 0) << added.err;
  const auto trusted = run({{"VELNOR_USE_SYSTEM_CA", "1"}});
  const auto without = run({});
  const auto removed = store("remove");
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(trusted.status, 0) << trusted.err;
  EXPECT_EQ(trusted.out, list_output);
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(without.err, untrusted(address_of(service_)));
  EXPECT_EQ(service_.requests().size(), 1u);
}

}  // namespace
}  // namespace velnor::test_support
