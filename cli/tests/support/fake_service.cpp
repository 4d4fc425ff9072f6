/*
 * Runs a scripted HTTP or HTTPS server on a loopback port, so that a test can decide the answers
 * and afterwards read what a client sent. Both constructors build the server, then start() binds
 * it, runs it on its own thread and returns once it is listening. A request is first copied into a
 * RecordedRequest and stored, then the handler registered for its path turns it into a Reply.
 * Handlers and records are shared between the server's threads and the test, so one mutex guards
 * both.
 */
#include "support/fake_service.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <strings.h>
#include <atomic>
#include <chrono>
#include <stdexcept>

namespace velnor::test_support {

Reply Reply::json(const Json& value, int status) {
  Reply reply;
  reply.status = status;
  reply.body = value.dump();
  return reply;
}

// The id is 1 whatever the request carried, so a client that matches answers to requests has to
// send 1.
Reply Reply::rpc_result(const Json& result) {
  return json(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}});
}

Reply Reply::text(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

Reply Reply::gzip_json(std::string_view json_text) {
  z_stream stream{};
  // Adding 16 to the window size of 15 bits makes zlib write a gzip header and trailer instead of
  // its own.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives the worst-case size, so the single Z_FINISH call below has room for the
  // whole stream; total_out then cuts the buffer to what was written.
  std::string compressed(deflateBound(&stream, json_text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(json_text.data()));
  stream.avail_in = static_cast<uInt>(json_text.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  Reply reply;
  reply.body = std::move(compressed);
  // A type the server does not consider compressible, so that it does not compress it again.
  reply.content_type = "application/octet-stream";
  reply.headers.emplace_back("Content-Encoding", "gzip");
  return reply;
}

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // A string_view need not end in a zero, so the lengths are compared first and strncasecmp is
    // bounded by them. That also keeps a name from matching a longer one that starts with it.
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return {};
}

// Tells a missing header from one sent with an empty value, which header() returns alike.
bool RecordedRequest::has_header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return true;
    }
  }
  return false;
}

Json RecordedRequest::json() const {
  auto parsed = read_json(body);
  return parsed ? *parsed : Json();
}

namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};

struct ExtensionDeleter {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// The memory BIO owns the bytes, so they are copied into the string before it is freed. Empty when
// the certificate cannot be written.
std::string pem_of(X509* cert) {
  std::unique_ptr<BIO, BioDeleter> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), cert) != 1) return {};
  char* bytes = nullptr;
  const long length = BIO_get_mem_data(out.get(), &bytes);
  return std::string(bytes, static_cast<std::size_t>(length));
}

// A server with a freshly made self-signed certificate for 127.0.0.1; `certificate_pem` receives
// the certificate, for a client that is to trust it.
std::unique_ptr<httplib::Server> make_tls_server(std::string& certificate_pem) {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_RSA_gen(2048));
  std::unique_ptr<X509, CertDeleter> cert(X509_new());
  if (!key || !cert) throw std::runtime_error("could not make a test certificate");
  // Versions count from zero, so 2 means X.509 version 3, the one that allows the extension added
  // below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from an hour ago to an hour ahead, which leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs.
  X509_set_issuer_name(cert.get(), name);
  // Clients check an IP address against the subject alternative names, so the common name alone
  // would not do.
  const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> address(
      X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1"));
  if (!address || X509_add_ext(cert.get(), address.get(), -1) != 1) {
    throw std::runtime_error("could not name 127.0.0.1 in the test certificate");
  }
  // Signing comes last because the signature covers every field set above; a later change would
  // invalidate it.
  X509_sign(cert.get(), key.get(), EVP_sha256());
  certificate_pem = pem_of(cert.get());
  // The server keeps its own references to both.
  return std::make_unique<httplib::SSLServer>(cert.get(), key.get());
}

}  // namespace

FakeService::FakeService(Scheme scheme)
    : server_(scheme == Scheme::http ? std::make_unique<httplib::Server>()
                                     : make_tls_server(certificate_pem_)),
      tls_(scheme != Scheme::http) {
  start();
}

FakeService::FakeService(const TlsIdentity& identity)
    : certificate_pem_(identity.certificate_pem()),
      server_(std::make_unique<httplib::SSLServer>([&identity](SSL_CTX& context) {
        // Runs while the SSLServer is being constructed, so capturing the identity by reference is
        // enough. The context takes its own references to the certificate, the key and the chain.
        bool ok = SSL_CTX_use_certificate(&context, identity.certificate.get()) == 1 &&
                  SSL_CTX_use_PrivateKey(&context, identity.key.get()) == 1;
        for (const auto& intermediate : identity.chain)
          ok = ok && SSL_CTX_add1_chain_cert(&context, intermediate.get()) == 1;
        return ok;
      })),
      tls_(true) {
  start();
}

void FakeService::start() {
  const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    recorded.path = request.path;
    recorded.body = request.body;
    for (const auto& [name, value] : request.headers) {
      if (name == "REMOTE_ADDR" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      if (name == "REMOTE_PORT") {
        recorded.remote_port = value;
        continue;
      }
      recorded.headers.emplace(name, value);
    }
    // The handler is copied out and the lock released before it runs, so it may itself call on()
    // or requests() without deadlock. The request is stored first, so requests() already includes
    // the one being answered.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
      const auto found = handlers_.find(request.path);
      if (found != handlers_.end()) handler = found->second;
    }
    const Reply reply = handler ? handler(recorded) : Reply::text(404, "", "text/plain");
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
      response.set_header(name, value);
    // A 204 with no body gets no content and no content type; other statuses get both, even when
    // the body is empty.
    if (!reply.body.empty() || reply.status != 204) {
      response.set_content(reply.body, reply.content_type);
    }
  };
  server_->Post(".*", handle);
  server_->Get(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  // Binding happens here rather than on the thread, so the port is known, and a failure can throw,
  // before any thread exists.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake service could not bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Stopping a server that has not begun to listen does nothing, so wait until it has.
  while (!server_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
  // stop() makes listen_after_bind() return, and the join then keeps the mutex, handlers and
  // records alive until the thread has finished with them.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeService::address() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// A second call for the same path replaces its handler, and requests that arrive later get the new
// one.
void FakeService::on(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[std::move(path)] = std::move(handler);
}

// The list must not be empty, since the index is capped at its size minus one. With three replies,
// requests one to three get indexes 0, 1 and 2, and the fourth gets min(3, 2) = 2 again. The
// counter is atomic because requests may be handled at the same time on different threads.
void FakeService::reply_in_turn(std::string path, std::vector<Reply> replies) {
  auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  on(std::move(path), [shared, next](const RecordedRequest&) {
    return (*shared)[std::min(next->fetch_add(1), shared->size() - 1)];
  });
}

// Returns a copy made under the lock, so the caller can walk it while more requests arrive.
std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeService::requests_to(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& request : requests_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

Reply catalogue_reply(const Json& tools) {
  return Reply::rpc_result(Json{{"tools", tools}});
}

}  // namespace velnor::test_support
