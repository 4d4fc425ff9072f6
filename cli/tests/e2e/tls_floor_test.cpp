// TLS 1.2 is velnor's own floor: a server that speaks only TLS 1.0 or 1.1 is refused in the
// handshake, even when an OpenSSL configuration file allows the older versions (checked against
// the real openssl server, which the test CA's certificate lets velnor_test_roots trust).
#include "support/certificates.hpp"
#include "support/live_process.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>

namespace velnor::test_support {
namespace {

std::string key_pem(EVP_PKEY* key) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// An OpenSSL configuration that lets every program reading it speak TLS 1.0 at the lowest
// security level.
constexpr std::string_view lowered_floor = R"(openssl_conf = default_conf
[default_conf]
ssl_conf = ssl_sect
[ssl_sect]
system_default = system_default_sect
[system_default_sect]
MinProtocol = TLSv1
CipherString = DEFAULT@SECLEVEL=0
)";

TEST(TlsFloor, AServerOfTls10Or11IsRefusedWhateverOpensslConfSays) {
  if (velnor_is_windows_program()) GTEST_SKIP() << "Schannel reads no OPENSSL_CONF";
  const TempDir folder;
  const TlsIdentity server = issue_certificate(test_ca(), {});
  std::ofstream(folder.path() / "server.pem") << server.certificate_pem();
  std::ofstream(folder.path() / "server.key") << key_pem(server.key.get());
  std::ofstream(folder.path() / "openssl.cnf") << lowered_floor;
  const std::string conf = (folder.path() / "openssl.cnf").string();

  for (const std::string version : {"-tls1", "-tls1_1"}) {
    LiveProcess openssl(
        {"openssl", "s_server", version, "-www", "-naccept", "1", "-accept", "127.0.0.1:0", "-cert",
         (folder.path() / "server.pem").string(), "-key", (folder.path() / "server.key").string()},
        std::map<std::string, std::string>{{"OPENSSL_CONF", conf}});
    while (openssl.out().find("ACCEPT 127.0.0.1:") == std::string::npos) {
      ASSERT_TRUE(openssl.read_some(std::chrono::seconds(10))) << openssl.err();
    }
    const auto from = openssl.out().find("ACCEPT 127.0.0.1:") + 17;
    const std::string port = openssl.out().substr(from, openssl.out().find('\n', from) - from);

    VelnorRunner velnor;
    velnor.set_env("VELNOR_KEY", "key");
    velnor.set_env("VELNOR_DEBUG", "1");
    velnor.set_env("OPENSSL_CONF", conf);
    velnor.set_env("VELNOR_SERVER", "https://127.0.0.1:" + port);
    const auto result =
        run_program({velnor_test_roots_binary(), "tools"}, velnor.environment(), 20);
    EXPECT_EQ(result.status, 1) << version;
    // The handshake itself failed: no request was sent, so the server never answered one.
    EXPECT_NE(result.err.find("libcurl error 35 (SSL connect error)"), std::string::npos)
        << version << "\n"
        << result.err;
    EXPECT_TRUE(result.err.ends_with("Could not reach Velnor at https://127.0.0.1:" + port +
                                     ". Check your connection and try again.\n"))
        << result.err;
    openssl.terminate(std::chrono::seconds(5));
  }
}

}  // namespace
}  // namespace velnor::test_support
