#include "client/transport.hpp"

#include "client/address_rules.hpp"
#include "client/curl_handles.hpp"
#include "client/running_tls_library.hpp"
#include "client/shown_address.hpp"
#include "client/tls_library.hpp"
#include "client/transport_debug.hpp"
#include "json/json_writer.hpp"
#include "system/product.hpp"

#include <curl/curl.h>
#include <strings.h>

#include <array>
#include <cstring>
#include <new>

namespace velnor {

namespace {

// An absolute http or https URL that libcurl takes as it is, without guessing a scheme.
bool is_absolute_http_url(const std::string& address) {
  const CurlUrl url = parsed_url(address);
  if (!url) return false;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const bool http =
      scheme != nullptr && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
  curl_free(scheme);
  return http;
}

// Sets options on a handle and remembers whether every one was taken. An option that was not (one
// this libcurl was built without, roots it cannot install) must stop the request: it would run
// with libcurl's default instead, such as the system's own roots.
class CurlOptions {
 public:
  explicit CurlOptions(CURL* handle) : handle_(handle) {}
  template <typename Value>
  void set(CURLoption option, Value value) {
    if (all_taken_) all_taken_ = curl_easy_setopt(handle_, option, value) == CURLE_OK;
  }
  [[nodiscard]] bool all_taken() const { return all_taken_; }

 private:
  CURL* handle_;
  bool all_taken_ = true;
};

// A header value may not carry a control byte: a line feed would end the header and start another.
bool is_allowed_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

// What one exchange collects while libcurl runs it.
struct Exchange {
  CURL* handle = nullptr;
  RequestBody kind = RequestBody::plain;
  std::string body;
  bool body_too_long = false;
  bool out_of_memory = false;  // a callback could not hold what came
  long current_status = 0;
  bool current_has_location = false;
  bool final_headers_seen = false;
  bool at_answer_start = true;  // the next header line is an answer's status line
};

std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (exchange.at_answer_start) {
    // Only the first line of an answer is its status line: a later header that happens to begin
    // with "HTTP/" is a header like any other. libcurl has checked the status line's shape; its
    // code is three digits.
    exchange.at_answer_start = false;
    exchange.current_status = 0;
    exchange.current_has_location = false;
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      long status = 0;
      for (std::size_t i = space + 1;
           i < line.size() && i <= space + 3 && line[i] >= '0' && line[i] <= '9'; ++i) {
        status = status * 10 + (line[i] - '0');
      }
      exchange.current_status = status;
    }
  } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    // libcurl follows a Location only when something is left of it once the white space around
    // it is gone.
    std::string_view value = line.substr(9);
    constexpr std::string_view blank = " \t\r\n\v\f";
    const auto first = value.find_first_not_of(blank);
    exchange.current_has_location = first != std::string_view::npos;
    if (exchange.current_has_location && exchange.current_status >= 300 &&
        exchange.current_status < 400) {
      value = value.substr(first, value.find_last_not_of(blank) - first + 1);
      const char* current = nullptr;
      curl_easy_getinfo(exchange.handle, CURLINFO_EFFECTIVE_URL, &current);
      // Stopping the transfer here leaves no final answer, which reads as could-not-reach.
      if (current == nullptr ||
          !may_follow_redirect(current, value, exchange.kind == RequestBody::secret)) {
        return 0;
      }
    }
  } else if (line == "\r\n" || line == "\n") {
    exchange.at_answer_start = true;
    // The end of one answer's headers. It is the final answer unless it is informational or a
    // redirect that will be followed: libcurl follows every 3xx that names a Location, 304
    // included.
    const long status = exchange.current_status;
    const bool followed_redirect = status >= 300 && status < 400 && exchange.current_has_location;
    if (status >= 200 && !followed_redirect) exchange.final_headers_seen = true;
  }
  return size * count;
}

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (exchange.body.size() + length > max_answer_body) {
    exchange.body_too_long = true;
    return 0;  // stops the transfer: the rest is never read into memory
  }
  if (exchange.body.empty()) {
    // Room for the whole body at once when its length is announced: growing by doubling would
    // copy a large answer several times and could leave it taking nearly twice its size.
    curl_off_t announced = -1;
    curl_easy_getinfo(exchange.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<std::size_t>(announced) <= max_answer_body) {
      exchange.body.reserve(static_cast<std::size_t>(announced));
    }
  }
  exchange.body.append(data, length);
  return length;
}

// libcurl is C: nothing may be thrown through it. A callback that runs out of memory stops the
// transfer instead, and the exchange says so once libcurl has returned.
template <std::size_t (*collect)(char*, std::size_t, std::size_t, void*)>
std::size_t without_throwing(char* data, std::size_t size, std::size_t count, void* user) {
  try {
    return collect(data, size, count, user);
  } catch (const std::bad_alloc&) {
    static_cast<Exchange*>(user)->out_of_memory = true;
    return 0;
  }
}

constexpr std::string_view out_of_memory_message =
    "velnor ran out of memory reading Velnor's answer. Free some memory and try again.";
constexpr long max_redirects = 10;

}  // namespace

// libcurl's global state and the one handle of the run, made at the first request.
struct Transport::Session {
  Session() : global_ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
    if (global_ok) handle.reset(curl_easy_init());
  }
  ~Session() {
    handle.reset();
    if (global_ok) curl_global_cleanup();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool global_ok;
  CurlEasy handle;
};

std::string trim_server_address(std::string_view address) {
  while (address.ends_with('/'))
    address.remove_suffix(1);
  return std::string(address);
}

Transport::Transport(std::string_view server_address, const Environment& env,
                     RootSetView trusted_roots)
    : server_(trim_server_address(server_address)),
      proxy_(read_proxy_settings(env)),
      trusted_roots_(trusted_roots),
      added_roots_(read_added_roots_settings(env)) {}

std::expected<void, std::string> Transport::prepare() {
  if (trust_) return {};
  if (proxy_.unusable) return std::unexpected(*proxy_.unusable);
  if (auto library = check_running_tls_library(); !library) {
    return std::unexpected(std::move(library.error()));
  }
  if (added_roots_.extra_file_unusable) {
    return std::unexpected(*added_roots_.extra_file_unusable);
  }
  std::string added_pem;
  if (added_roots_.extra_file) {
    const SystemInputFiles system_files;
    auto read =
        read_extra_roots_file(files_ != nullptr ? *files_ : system_files, *added_roots_.extra_file);
    if (!read) return std::unexpected(std::move(read.error()));
    added_pem = std::move(*read);
  }
  auto trust = settle_trust(trusted_roots_, added_roots_, added_pem, debug_);
  if (!trust) return std::unexpected(std::move(trust.error()));
  trust_ = std::move(*trust);
  return {};
}

void Transport::set_debug_log(const DebugLog& debug) {
  debug_ = debug;
  if (!debug_.enabled()) return;
  for (const auto& reason : proxy_.passed_over)
    debug_.line(reason);
  debug_.line(proxy_choice_for_debug(proxy_, server_));
}

Transport::~Transport() = default;
Transport::Transport(Transport&&) noexcept = default;
Transport& Transport::operator=(Transport&&) noexcept = default;

std::string Transport::unreachable_message() const {
  return "Could not reach Velnor at " + address_without_password(server_) +
         ". Check your connection and try again.";
}

namespace {

// The line after the could-not-reach message when the certificate presented chains to no root
// velnor trusts. Fixed text: nothing of the certificate, which the other end wrote, is in it.
constexpr std::string_view untrusted_root_line =
    "The certificate presented was not trusted: velnor trusts only the roots built into it. "
    "Add yours with VELNOR_EXTRA_CA_CERTS=<PEM file>, or this computer's with "
    "VELNOR_USE_SYSTEM_CA=1.";

std::string plain_http_message(const std::string& server) {
  return "Velnor's address " + address_without_password(server) +
         " uses plain http, which is allowed only to this computer. Use its https:// address.";
}

// Why a request to `url` is not sent at all, as the message for the person; nothing when it may
// be sent.
std::optional<std::string> refusal_before_sending(const std::string& url,
                                                  std::optional<std::string_view> token,
                                                  const std::string& server,
                                                  const std::string& unreachable,
                                                  const DebugLog& debug) {
  if (!is_absolute_http_url(url)) {
    debug.line("not sent: " + address_for_debug(url) + " is not an absolute http or https address");
    return unreachable;
  }
  // The key, the tokens and the sign-in's code would cross the network readable by anyone on it.
  if (!is_allowed_address(url)) {
    debug.line("not sent: plain http to a computer other than this one");
    return plain_http_message(server);
  }
  if (token && !is_allowed_header_value(*token)) {
    debug.line("not sent: the token holds a control character, which no header may carry");
    return unreachable;
  }
  return std::nullopt;
}

// The headers every request carries, and the token's when there is one; null when there was no
// memory for them.
CurlList request_headers(std::optional<std::string_view> token) {
  CurlList headers;
  const auto add_header = [&headers](const std::string& line) {
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (extended != nullptr) {
      (void)headers.release();
      headers.reset(extended);
    }
    return extended != nullptr;
  };
  bool headers_ok = add_header("Accept: application/json, text/event-stream") &&
                    add_header("User-Agent: " + std::string(user_agent)) &&
                    add_header("Content-Type: application/json; charset=utf-8") &&
                    add_header("Expect:");
  if (token) headers_ok = headers_ok && add_header("Authorization: Bearer " + std::string(*token));
  if (!headers_ok) headers.reset();
  return headers;
}

// What one request is sent with.
struct RequestSettings {
  const std::string& url;
  const std::string& body;
  curl_slist* headers;
  std::chrono::seconds time_limit;
  const ProxySettings& proxy;
  TransportTrust& trust;
};

// Sets every option of the exchange on the handle; false when libcurl refused one, or the trust
// could not be given: the request must then not be sent.
bool set_request_options(CURL* curl, const RequestSettings& request, Exchange& exchange,
                         char* error_detail) {
  CurlOptions options(curl);
  options.set(CURLOPT_URL, request.url.c_str());
  options.set(CURLOPT_PROTOCOLS_STR, "http,https");
  options.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  options.set(CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // TLS 1.2 at least, to the server and to an HTTPS proxy, whatever the system's TLS configuration
  // allows: libcurl sets it on the connection after that configuration is read, on every TLS
  // library it is built with.
  options.set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  options.set(CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_POST, 1L);
  options.set(CURLOPT_POSTFIELDS, request.body.c_str());
  options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  options.set(CURLOPT_HTTPHEADER, request.headers);
  options.set(CURLOPT_ACCEPT_ENCODING, "gzip");
  const long time_limit_seconds = static_cast<long>(request.time_limit.count());
  options.set(CURLOPT_TIMEOUT, time_limit_seconds);
  options.set(CURLOPT_CONNECTTIMEOUT, time_limit_seconds);
  options.set(CURLOPT_FOLLOWLOCATION, 1L);
  options.set(CURLOPT_MAXREDIRS, max_redirects);
  options.set(CURLOPT_PROXY, request.proxy.proxy.c_str());
  const std::string direct = hosts_reached_directly(request.proxy);
  options.set(CURLOPT_NOPROXY, direct.c_str());
  // A proxy's answer to CONNECT is not the service's answer: kept from the header callback, it
  // would pass for one, and a refused tunnel or a failed handshake behind it would look like an
  // unreadable answer instead of a service that cannot be reached.
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Only the roots settled by prepare() are trusted, never the system's CA file, folder or store.
  if (!give_trust(curl, request.trust, !request.proxy.proxy.empty())) return false;
  options.set(CURLOPT_HEADERFUNCTION, without_throwing<collect_header>);
  options.set(CURLOPT_HEADERDATA, &exchange);
  options.set(CURLOPT_WRITEFUNCTION, without_throwing<collect_body>);
  options.set(CURLOPT_WRITEDATA, &exchange);
  options.set(CURLOPT_ERRORBUFFER, error_detail);
  return options.all_taken();
}

// The answer an exchange gave: its status and its body read as JSON (a body that is not JSON, or
// was too long, is left out and said in a debug line); the could-not-reach message when no final
// answer came.
std::expected<TransportAnswer, std::string> answer_of(CURL* curl, Exchange& exchange,
                                                      CURLcode result, const DebugLog& debug,
                                                      std::string unreachable) {
  if (exchange.out_of_memory || result == CURLE_OUT_OF_MEMORY) {
    return std::unexpected(std::string(out_of_memory_message));
  }
  if (result == CURLE_TOO_MANY_REDIRECTS || !exchange.final_headers_seen) {
    if (result == CURLE_OK) debug.line("no final answer came: the last one was a redirect");
    return std::unexpected(std::move(unreachable));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  TransportAnswer answer;
  answer.status = static_cast<std::uint16_t>(status);
  if (exchange.body_too_long) {
    debug.line("the answer's body was longer than " + std::to_string(max_answer_body) +
               " bytes and was dropped");
  } else if (result == CURLE_OK) {
    // The body is taken over by the document, which decodes its strings where they stand.
    const std::size_t body_size = exchange.body.size();
    if (auto parsed = read_json_document(std::move(exchange.body))) {
      answer.body = std::move(*parsed);
    } else if (parsed.error() == JsonReadFailure::out_of_memory) {
      return std::unexpected(std::string(out_of_memory_message));
    } else if (body_size != 0) {
      debug.line("the answer's body (" + std::to_string(body_size) +
                 " bytes) is not one JSON value");
    }
  }
  return answer;
}

}  // namespace

std::expected<TransportAnswer, std::string> Transport::post_json(
    std::string_view path, const Json& body, std::optional<std::string_view> token,
    RequestBody kind) {
  return post_text(path, to_pretty_json(body), token, kind);
}

std::expected<TransportAnswer, std::string> Transport::post_json(
    std::string_view path, const BuiltObject& body, std::optional<std::string_view> token,
    RequestBody kind) {
  // Indenting multiplies a large value many times over: 10 MB of small numbers became 70 MB, and
  // 10 MB nested nearly a thousand deep gigabytes, each line starting with up to 2000 spaces. Such
  // a body goes on one line, which the service reads the same.
  if (json_text_size(body, JsonLayout::indented) > max_indented_body) {
    return post_text(path, to_compact_json(body), token, kind);
  }
  return post_text(path, to_pretty_json(body), token, kind);
}

std::expected<TransportAnswer, std::string> Transport::post_text(
    std::string_view path, const std::string& body_text, std::optional<std::string_view> token,
    RequestBody kind) {
  const std::string unreachable_text = unreachable_message();
  const auto unreachable = std::unexpected(unreachable_text);
  // A user and password in the server address are never sent. The service's requests carry their
  // own Authorization header (libcurl would send them as Basic otherwise), and a sign-in's
  // requests carry none at all, as the service expects of them.
  const std::string url = address_without_user_info(server_) + std::string(path);
  if (auto refused = refusal_before_sending(url, token, server_, unreachable_text, debug_)) {
    return std::unexpected(std::move(*refused));
  }
  if (auto prepared = prepare(); !prepared) {
    debug_.line("not sent: " + prepared.error());
    return std::unexpected(std::move(prepared.error()));
  }
  if (!session_) session_ = std::make_unique<Session>();
  CURL* curl = session_->handle.get();
  if (curl == nullptr) return unreachable;
  curl_easy_reset(curl);

  const CurlList headers = request_headers(token);
  if (!headers) return unreachable;
  Exchange exchange;
  exchange.handle = curl;
  exchange.kind = kind;
  std::array<char, CURL_ERROR_SIZE> error_detail{};
  const RequestSettings request{url, body_text, headers.get(), time_limit_, proxy_, *trust_};
  if (!set_request_options(curl, request, exchange, error_detail.data())) return unreachable;

  const CURLcode result = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (debug_.enabled()) {
    // libcurl's detail may quote an address as it was given, password and all.
    const char* last = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last);
    const std::string detail = without_passwords(
        error_detail.data(), {url, proxy_.proxy, last != nullptr ? last : std::string_view()});
    report_exchange(debug_, curl, url, result, detail.c_str());
  }
  const bool root_not_trusted = report_refused_certificate(debug_, *trust_, result);
  // A connection check would never mend an untrusted root, and the person can: the way is named.
  return answer_of(curl, exchange, result, debug_,
                   root_not_trusted ? unreachable_text + "\n" + std::string(untrusted_root_line)
                                    : unreachable_text);
}

}  // namespace velnor
