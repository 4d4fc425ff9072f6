#pragma once

#include "json/owned_json.hpp"
#include "support/certificates.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace velnor::test_support {

// One answer the fake service gives.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;

  static Reply json(const Json& value, int status = 200);
  // A JSON-RPC answer carrying a result.
  static Reply rpc_result(const Json& result);
  static Reply text(int status, std::string body, std::string content_type = "text/html");
  // Already compressed, with Content-Encoding: gzip. (Other replies may be compressed by the
  // server itself when the client offers gzip, as velnor does.)
  static Reply gzip_json(std::string_view json_text);
};

// A request as it arrived on the wire.
struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line, query included
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;  // without the server's own bookkeeping
  std::string remote_port;                          // tells connections apart

  // The header's value; empty when it is missing. Names compare without regard to case.
  [[nodiscard]] std::string header(std::string_view name) const;
  [[nodiscard]] bool has_header(std::string_view name) const;
  // The body read as JSON; null when it is not.
  [[nodiscard]] Json json() const;
};

// A scripted service on 127.0.0.1 with a port of the system's choice. Every request is recorded.
// A path with no script answers 404 with an empty body.
class FakeService {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Plain HTTP, or HTTPS with a freshly made self-signed certificate for 127.0.0.1.
  enum class Scheme { http, https_self_signed };
  explicit FakeService(Scheme scheme = Scheme::http);
  // HTTPS with the given certificate, key and chain.
  explicit FakeService(const TlsIdentity& identity);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:<port>" (or https).
  [[nodiscard]] std::string address() const;
  [[nodiscard]] int port() const { return port_; }
  // The self-signed certificate of an HTTPS service, as PEM; empty for plain HTTP.
  [[nodiscard]] const std::string& certificate_pem() const { return certificate_pem_; }

  // Answers every request to the path with the handler.
  void on(std::string path, Handler handler);
  // Answers requests to the path with the replies in turn; the last one repeats.
  void reply_in_turn(std::string path, std::vector<Reply> replies);
  // Always the same reply.
  void reply(std::string path, Reply reply) { reply_in_turn(std::move(path), {std::move(reply)}); }

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::vector<RecordedRequest> requests_to(std::string_view path) const;

 private:
  void start();

  std::string certificate_pem_;  // made before the server, which is built with it
  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::vector<RecordedRequest> requests_;
};

// A tool catalogue answer (the JSON-RPC envelope around {"tools": [...]}).
Reply catalogue_reply(const Json& tools);

}  // namespace velnor::test_support
