/*
 * Serves raw bytes over plain sockets, and builds the HTTP answers and gzip streams that tests
 * send through it. One thread accepts a connection, reads a whole request, records it, asks the
 * path's handler for bytes, writes them and closes. Handlers and records are shared with the test
 * under a mutex, while an atomic flag ends the loop. The gzip helpers share a small streaming
 * compressor.
 */
#include "support/fault_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace velnor::test_support {
namespace {

// Binds to port 0, so the system picks a free port, which getsockname then reads back. The socket
// is not yet listening, and the caller must close it.
int bound_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;  // the client went away; nothing more to say
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Reads the request head and as much body as its Content-Length names, within a few seconds.
bool read_request(int fd, RawRequest& request) {
  std::string data;
  char buffer[8192];
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  while (true) {
    // The 4 is the blank line's "\r\n\r\n": a 100-byte head with a 20-byte body is complete at 124
    // bytes. Without a Content-Length the body counts as empty.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) break;
    pollfd ready{fd, POLLIN, 0};
    // The five seconds apply to each wait for data, not to the request as a whole.
    if (::poll(&ready, 1, 5000) <= 0) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::string lower = data.substr(0, head_end);
        for (char& c : lower)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = lower.find("\r\ncontent-length:");
        // "\r\ncontent-length:" is 17 characters long, and stoul skips the space after it and
        // stops at the line's end.
        if (at != std::string::npos) body_length = std::stoul(lower.substr(at + 17));
      }
    }
  }
  request.head = data.substr(0, head_end);
  request.body = data.substr(head_end + 4, body_length);
  const auto first_space = request.head.find(' ');
  const auto second_space = request.head.find(' ', first_space + 1);
  // Takes what stands between the first two spaces, query included: "GET /a?b=1 HTTP/1.1" gives
  // "/a?b=1", and a handler has to be registered under that same text.
  request.path = request.head.substr(first_space + 1, second_space - first_space - 1);
  return true;
}

}  // namespace

FaultServer::FaultServer() {
  listener_ = bound_socket(port_);
  // Listening starts before the thread does, so a client may connect as soon as the constructor
  // returns and waits in the queue until it is accepted.
  if (::listen(listener_, 16) != 0) throw std::runtime_error("listen failed");
  thread_ = std::thread([this] { serve(); });
}

FaultServer::~FaultServer() {
  // The loop sees the flag after its current connection or poll. The listener is closed after the
  // join, so the thread never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string FaultServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FaultServer::on(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[std::move(path)] = std::move(handler);
}

std::vector<RawRequest> FaultServer::requests_to(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RawRequest> matching;
  for (const auto& request : requests_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

void FaultServer::serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // Waking every 50 ms lets the loop notice stopping_ when no client connects.
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    handle(connection);
    ::close(connection);
  }
}

void FaultServer::handle(int connection) {
  RawRequest request;
  // A request that does not arrive whole is neither recorded nor answered; serve() just closes the
  // connection.
  if (!read_request(connection, request)) return;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto found = handlers_.find(request.path);
    if (found != handlers_.end()) handler = found->second;
  }
  const RawAnswer answer =
      handler ? handler(request) : RawAnswer{http_answer("HTTP/1.1 404 Not Found", {}, "")};
  write_all(connection, answer.bytes);
  // Whatever was promised, the connection ends here; a reset would lose bytes still in flight.
  ::shutdown(connection, SHUT_WR);
}

// Header lines are given without their line ending, which is added here. A body of "{}" gets
// Content-Length: 2.
std::string http_answer(std::string_view status_line, const std::vector<std::string>& headers,
                        std::string_view body) {
  std::string text(status_line);
  text += "\r\n";
  for (const auto& header : headers)
    text += header + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  text += body;
  return text;
}

namespace {

class Deflater {
 public:
  Deflater() {
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw std::runtime_error("deflateInit2 failed");
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses one piece and appends the output. A completely filled buffer may mean more output
  // is waiting, so the loop runs until some room is left. Pass last exactly once, on the final
  // piece, as it writes the gzip trailer.
  void feed(std::string_view text, bool last) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_.avail_in = static_cast<uInt>(text.size());
    char buffer[65536];
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      out_.append(buffer, sizeof buffer - stream_.avail_out);
    } while (stream_.avail_out == 0 || (last && stream_.avail_in > 0));
  }
  std::string take() { return std::move(out_); }

 private:
  z_stream stream_{};
  std::string out_;
};

}  // namespace

std::string gzip(std::string_view text) {
  Deflater deflater;
  deflater.feed(text, true);
  return deflater.take();
}

std::string gzip_with_spaces(std::string_view text, std::size_t spaces) {
  Deflater deflater;
  // With no spaces to follow, the text itself is the last piece, since the loop below will not
  // run.
  deflater.feed(text, spaces == 0);
  const std::string block(1 << 20, ' ');
  for (std::size_t done = 0; done < spaces;) {
    // For 2,500,000 spaces the pieces are 1,048,576, 1,048,576 and 402,848, and the third one
    // finishes the stream.
    const std::size_t length = std::min(block.size(), spaces - done);
    done += length;
    deflater.feed(std::string_view(block).substr(0, length), done == spaces);
  }
  return deflater.take();
}

// The socket is bound but never listens, so connecting to its port is refused.
int refused_port() {
  int port = 0;
  const int fd = bound_socket(port);
  ::close(fd);
  return port;
}

}  // namespace velnor::test_support
