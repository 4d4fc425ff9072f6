/*
 * Runs a local proxy that opens tunnels for SOCKS5, SOCKS4 and HTTP CONNECT clients, with TLS
 * towards the client when an identity is given. One thread accepts connections and gives each a
 * handler thread, which reads the request, looks the wanted host and port up in the routes,
 * connects to the matching local port and relays bytes both ways. Wanted names are never resolved,
 * so a test decides where each one leads. The mutex guards the routes and the records that tests
 * read, while an atomic flag tells the threads to stop.
 */
#include "support/tunnel_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace velnor::test_support {
namespace {

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// One end of a tunnel: the client's socket, maybe with TLS over it. Reads and writes block; a
// read that waits longer than the receive time-out fails.
class ClientEnd {
 public:
  ClientEnd(int fd, SSL_CTX* tls) : fd_(fd) {
    if (tls == nullptr) return;
    ssl_.reset(SSL_new(tls));
    // A failed handshake is kept in ok_ instead of thrown, so the caller must check ok() before
    // reading. SSL_set_fd does not make the SSL object the socket's owner; the handler thread
    // still closes it.
    if (!ssl_ || SSL_set_fd(ssl_.get(), fd) != 1 || SSL_accept(ssl_.get()) != 1) ok_ = false;
  }
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] int fd() const { return fd_; }
  // Counts bytes already decrypted inside the SSL object, which poll on the socket cannot see.
  [[nodiscard]] bool has_buffered() const { return ssl_ && SSL_pending(ssl_.get()) > 0; }

  long read(char* buffer, std::size_t size) {
    if (!ssl_) return ::recv(fd_, buffer, size, 0);
    return SSL_read(ssl_.get(), buffer, static_cast<int>(size));
  }
  // Replaces what the string held. A size of 0 succeeds with an empty string and no read; an
  // error, a time-out or the end of the stream part way gives false.
  bool read_exact(std::string& into, std::size_t size) {
    into.resize(size);
    for (std::size_t got = 0; got < size;) {
      const long now = read(into.data() + got, size - got);
      if (now <= 0) return false;
      got += static_cast<std::size_t>(now);
    }
    return true;
  }
  bool write(std::string_view bytes) {
    // One call may take only part of the bytes, so the loop drops what was sent and goes on. On a
    // plain socket, MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would
    // end the test process.
    while (!bytes.empty()) {
      const long sent = ssl_ ? SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()))
                             : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

 private:
  int fd_;
  std::unique_ptr<SSL, SslFree> ssl_;
  bool ok_ = true;
};

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

int connect_to_local_port(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The SOCKS5 greeting (its version byte already read) and request; gives "host:port", or nothing
// for a request this proxy does not serve.
std::string read_socks5_request(ClientEnd& client) {
  // The first byte counts the authentication methods and that many bytes follow, so 02 00 02 is a
  // count of two and then two methods. They must be read to reach the request, though their values
  // are not looked at.
  std::string bytes;
  if (!client.read_exact(bytes, 1) ||
      !client.read_exact(bytes, static_cast<unsigned char>(bytes[0])))
    return {};
  if (!client.write(std::string("\x05\x00", 2))) return {};  // no authentication
  if (!client.read_exact(bytes, 4) || bytes[0] != 5 || bytes[1] != 1) return {};  // CONNECT only
  std::string host;
  // Type 3 is a name preceded by its length in one byte, type 1 four bytes of IPv4 address; other
  // types are turned away.
  if (bytes[3] == 3) {
    if (!client.read_exact(bytes, 1) ||
        !client.read_exact(host, static_cast<unsigned char>(bytes[0]))) {
      return {};
    }
  } else if (bytes[3] == 1) {
    if (!client.read_exact(bytes, 4)) return {};
    for (int i = 0; i < 4; ++i)
      host += (i ? "." : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
  } else {
    return {};
  }
  if (!client.read_exact(bytes, 2)) return {};
  // The port comes high byte first: 01 BB gives 1 * 256 + 187 = 443. Without the casts, bytes from
  // 80 up would be negative where char is signed.
  const int port =
      static_cast<unsigned char>(bytes[0]) * 256 + static_cast<unsigned char>(bytes[1]);
  return host + ":" + std::to_string(port);
}

// A SOCKS4 request (its version byte already read): CONNECT to an IPv4 address, which the client
// resolved itself, with a user id that is read and dropped. Gives "address:port", or nothing.
std::string read_socks4_request(ClientEnd& client) {
  std::string bytes;
  // The seven bytes are the command, two of port and four of address.
  if (!client.read_exact(bytes, 7) || bytes[0] != 1) return {};  // CONNECT only
  const int port =
      static_cast<unsigned char>(bytes[1]) * 256 + static_cast<unsigned char>(bytes[2]);
  std::string host;
  for (int i = 3; i < 7; ++i)
    host += (i > 3 ? "." : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
  std::string byte;
  // Reads up to 256 bytes, so a user id of 255 bytes and its closing NUL still fit; a longer one
  // is refused.
  for (int length = 0; length <= 255; ++length) {
    if (!client.read_exact(byte, 1)) return {};
    if (byte[0] == '\0') return host + ":" + std::to_string(port);
  }
  return {};
}

// The rest of an HTTP CONNECT request's head (its first byte already read); gives "host:port", or
// nothing for any other request.
std::string read_connect_request(ClientEnd& client, char first) {
  std::string head(1, first);
  std::string byte;
  // Reads one byte at a time so as to stop exactly at the blank line: anything after it belongs to
  // the tunnel and must be left for relay.
  while (!head.ends_with("\r\n\r\n")) {
    if (head.size() > 8192 || !client.read_exact(byte, 1)) return {};
    head += byte;
  }
  if (!head.starts_with("CONNECT ")) return {};
  // The target starts at 8, just past "CONNECT ". In "CONNECT example.com:443 HTTP/1.1" the next
  // space is at 23, so 15 characters are taken: "example.com:443".
  const auto end = head.find(' ', 8);
  return end == std::string::npos ? std::string() : head.substr(8, end - 8);
}

// Copies bytes both ways until either side ends or fails, or the proxy stops. The end of one
// direction ends the whole tunnel.
void relay(ClientEnd& client, int target, const std::atomic<bool>& stopping) {
  std::array<char, 16384> buffer{};
  while (!stopping) {
    pollfd ready[2] = {{client.fd(), POLLIN, 0}, {target, POLLIN, 0}};
    const bool buffered = client.has_buffered();
    // The short wait only lets the proxy notice that it is being stopped.
    if (::poll(ready, 2, buffered ? 0 : 50) < 0) return;
    // Buffered bytes are read even when the socket shows nothing new. Any event counts, not just
    // POLLIN, so that a hang-up leads to a read that finds the end.
    if (buffered || ready[0].revents != 0) {
      const long got = client.read(buffer.data(), buffer.size());
      if (got <= 0 || !send_all(target, {buffer.data(), static_cast<std::size_t>(got)})) return;
    }
    if (ready[1].revents != 0) {
      const ssize_t got = ::recv(target, buffer.data(), buffer.size(), 0);
      if (got <= 0 || !client.write({buffer.data(), static_cast<std::size_t>(got)})) return;
    }
  }
}

}  // namespace

TunnelProxy::TunnelProxy() {
  start();
}

TunnelProxy::TunnelProxy(const TlsIdentity& identity) : tls_(SSL_CTX_new(TLS_server_method())) {
  // The checks are chained, so once one step has failed, or the context is null, no later call
  // touches the context.
  bool ok = tls_ && SSL_CTX_use_certificate(tls_.get(), identity.certificate.get()) == 1 &&
            SSL_CTX_use_PrivateKey(tls_.get(), identity.key.get()) == 1;
  for (const auto& intermediate : identity.chain)
    ok = ok && SSL_CTX_add1_chain_cert(tls_.get(), intermediate.get()) == 1;
  if (!ok) throw std::runtime_error("could not set up the proxy's TLS");
  start();
}

void TunnelProxy::start() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address leaves the port at 0, so the system picks a free one at bind, and getsockname then
  // tells which.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the proxy could not listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

TunnelProxy::~TunnelProxy() {
  stopping_ = true;
  // The accepting thread is joined first because it alone adds handlers; after that the list can
  // no longer grow while it is walked.
  thread_.join();
  for (auto& handler : handlers_)
    handler.join();
  ::close(listener_);
}

std::string TunnelProxy::authority() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void TunnelProxy::route(std::string host_and_port, int local_port) {
  std::lock_guard lock(mutex_);
  routes_[std::move(host_and_port)] = local_port;
}

int TunnelProxy::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::vector<std::string> TunnelProxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

int TunnelProxy::route_of(const std::string& host_and_port) {
  std::lock_guard lock(mutex_);
  // The request is recorded before the look-up, so tunnels() also lists those that had no route. A
  // result of 0 means no route.
  tunnels_.push_back(host_and_port);
  const auto found = routes_.find(host_and_port);
  return found == routes_.end() ? 0 : found->second;
}

void TunnelProxy::serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Taken only after the accept, so waiting for clients never holds up the methods that tests
    // call.
    std::lock_guard lock(mutex_);
    ++connections_;
    handlers_.emplace_back([this, connection] {
      handle(connection);
      ::close(connection);
    });
  }
}

void TunnelProxy::handle(int connection) {
  // A client that stops talking in the middle of its request does not hold the proxy up.
  const timeval limit{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // With TLS the handshake runs in this constructor, so the receive limit has to be set before it.
  ClientEnd client(connection, tls_.get());
  std::string first;
  if (!client.ok() || !client.read_exact(first, 1)) return;
  // The first byte tells the protocols apart: 5 or 4 is a SOCKS version, and anything else is
  // taken as the start of an HTTP request.
  const bool socks5 = first[0] == 5;
  const bool socks4 = first[0] == 4;
  const std::string wanted = socks5   ? read_socks5_request(client)
                             : socks4 ? read_socks4_request(client)
                                      : read_connect_request(client, first[0]);
  if (wanted.empty()) return;
  const int port = route_of(wanted);
  // A missing route and a failed connect both end as -1, so the client gets the same refusal for
  // either.
  const int target = port == 0 ? -1 : connect_to_local_port(port);
  const auto answer = [&](bool granted) {
    if (socks5) {
      // The length is given because the reply holds NUL bytes, at which a plain string conversion
      // would stop.
      return granted ? std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10)
                     : std::string("\x05\x04\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    }
    // Two bytes of status and six zero bytes make the eight bytes of a SOCKS4 reply.
    if (socks4) return std::string(granted ? "\x00\x5a" : "\x00\x5b", 2) + std::string(6, '\0');
    return std::string(granted ? "HTTP/1.1 200 Connection established\r\n\r\n"
                               : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
  };
  if (target < 0) {
    (void)client.write(answer(false));
    return;
  }
  // A zero time-out means none: the limit was for the request, and an open tunnel may stay idle
  // for longer.
  const timeval no_limit{0, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &no_limit, sizeof no_limit);
  if (client.write(answer(true))) {
    relay(client, target, stopping_);
  }
  ::close(target);
}

}  // namespace velnor::test_support
