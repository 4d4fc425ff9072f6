#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velnor::test_support {

// A request as the fault server read it: the request line, the headers and the body as raw text.
struct RawRequest {
  std::string path;
  std::string head;  // request line and headers, as sent
  std::string body;
};

// What the fault server does on one connection once it has read the request: write these bytes
// (maybe none), then close the connection, whatever they promised.
struct RawAnswer {
  std::string bytes;
};

// A service on 127.0.0.1 that writes raw bytes, so that it can misbehave where a real HTTP
// server cannot: close before the status line, stop in the middle of a body, send a broken or
// enormous gzip stream. One connection at a time, each closed after its answer. Every request is
// recorded. A path with no script gets a 404.
class FaultServer {
 public:
  using Handler = std::function<RawAnswer(const RawRequest&)>;

  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  [[nodiscard]] std::string address() const;
  void on(std::string path, Handler handler);
  void answer(std::string path, std::string bytes) {
    on(std::move(path), [bytes = std::move(bytes)](const RawRequest&) { return RawAnswer{bytes}; });
  }
  [[nodiscard]] std::vector<RawRequest> requests_to(std::string_view path) const;

 private:
  void serve();
  void handle(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::vector<RawRequest> requests_;
  std::thread thread_;
};

// An HTTP/1.1 answer with the status line, the headers given (each "Name: value") and a
// Content-Length that matches the body.
std::string http_answer(std::string_view status_line, const std::vector<std::string>& headers,
                        std::string_view body);

// Gzip-compressed bytes of the text.
std::string gzip(std::string_view text);
// A gzip stream of the text followed by the given number of spaces (JSON white space, so the
// whole would still read as the text's value), made without holding the inflated text.
std::string gzip_with_spaces(std::string_view text, std::size_t spaces);

// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
int refused_port();

}  // namespace velnor::test_support
