#pragma once

#include "support/certificates.hpp"

#include <openssl/ssl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velnor::test_support {

// A proxy on 127.0.0.1 that opens tunnels: as a SOCKS5 proxy (no authentication, CONNECT to a
// host name or an IPv4 address), a SOCKS4 one (CONNECT to an IPv4 address) or an HTTP proxy
// (CONNECT), told apart by the first byte, and
// then relays bytes both ways. A tunnel goes to the port on 127.0.0.1 that `route` gave its
// "host:port", and is refused when there is none. Every connection is counted, also one that never
// asks for a tunnel, and every tunnel asked for is recorded.
class TunnelProxy {
 public:
  TunnelProxy();
  // Spoken to over TLS with this identity (an HTTPS proxy).
  explicit TunnelProxy(const TlsIdentity& identity);
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  // "127.0.0.1:<port>", to put after a scheme.
  [[nodiscard]] std::string authority() const;
  void route(std::string host_and_port, int local_port);
  [[nodiscard]] int connections() const;
  // "host:port" of each tunnel asked for, in order.
  [[nodiscard]] std::vector<std::string> tunnels() const;

 private:
  struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };

  void start();
  void serve();
  void handle(int connection);
  // Where a tunnel to "host:port" goes, or 0.
  int route_of(const std::string& host_and_port);

  std::unique_ptr<SSL_CTX, ContextFree> tls_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, int> routes_;
  std::vector<std::string> tunnels_;
  int connections_ = 0;
  std::vector<std::thread> handlers_;
  std::thread thread_;
};

}  // namespace velnor::test_support
