#pragma once

#include "client/added_roots.hpp"
#include "client/proxy_settings.hpp"
#include "client/tls_library.hpp"
#include "json/built_object.hpp"
#include "json/lifetimebound.hpp"
#include "json/owned_json.hpp"
#include "system/debug_log.hpp"
#include "system/environment.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

struct TransportAnswer {
  std::uint16_t status = 0;
  JsonDocument body;  // null when the body was empty, unreadable, too long or not one JSON value
};

// Whether a request's body carries a secret (a refresh token, or a code and its verifier): such a
// body is never sent on to another origin by a redirect.
enum class RequestBody { plain, secret };

// Removes every trailing "/" and nothing else.
std::string trim_server_address(std::string_view address);

// The one way requests leave the program: a JSON body by POST to the server address followed by a
// path. Building it costs nothing; the HTTPS machinery is set up at the first request and its
// connection is kept for the next one.
class Transport {
 public:
  // The bytes of `trusted_roots` must outlive the transport; only tests give other roots than
  // the compiled-in ones.
  Transport(std::string_view server_address, const Environment& env,
            RootSetView trusted_roots = compiled_in_roots());
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  Transport(Transport&&) noexcept;
  Transport& operator=(Transport&&) noexcept;

  [[nodiscard]] const std::string& server() const VELNOR_LIFETIMEBOUND { return server_; }

  // Where the debug lines of the requests go (silent until this is called); reports the proxy
  // chosen for the server at once.
  void set_debug_log(const DebugLog& debug);

  // Where the roots file of VELNOR_EXTRA_CA_CERTS is read from (the system's files until this is
  // called).
  void set_input_files(const InputFiles& files) { files_ = &files; }

  // Shortens the time one exchange may take, connecting included, for a caller that a person is
  // waiting on mid-keystroke (completion); every command keeps the default.
  void set_time_limit(std::chrono::seconds limit) { time_limit_ = limit; }

  // Gives the answer's status and body, or the could-not-reach message when no status line came or
  // a redirect went where the request may not follow. An http address to another computer fails
  // before anything is sent.
  [[nodiscard]] std::expected<TransportAnswer, std::string> post_json(
      std::string_view path, const Json& body, std::optional<std::string_view> token,
      RequestBody kind = RequestBody::plain);
  [[nodiscard]] std::expected<TransportAnswer, std::string> post_json(
      std::string_view path, const BuiltObject& body, std::optional<std::string_view> token,
      RequestBody kind = RequestBody::plain);

  // Checks, once, what must hold before anything is sent: that a proxy asked for can be used, that
  // libcurl uses the TLS library this program was built for, and that the roots a person added
  // (VELNOR_EXTRA_CA_CERTS) can be read.
  // The message when not. A command calls it before its first request, so that the message is
  // shown as it is; post_json calls it too, so that nothing is ever sent without them.
  [[nodiscard]] std::expected<void, std::string> prepare();

  // The message every failure of the exchange itself is reported with. A certificate refused for
  // want of a trusted root adds a second line to it, naming the variables that add a root.
  [[nodiscard]] std::string unreachable_message() const;

 private:
  // The exchange itself, with the body already written.
  [[nodiscard]] std::expected<TransportAnswer, std::string> post_text(
      std::string_view path, const std::string& body_text, std::optional<std::string_view> token,
      RequestBody kind);

  struct Session;
  std::string server_;
  ProxySettings proxy_;
  RootSetView trusted_roots_;
  AddedRootsSettings added_roots_;
  const InputFiles* files_ = nullptr;
  std::shared_ptr<TransportTrust> trust_;  // made by prepare()
  std::unique_ptr<Session> session_;
  DebugLog debug_;
  std::chrono::seconds time_limit_{320};
};

// The longest request body sent in the indented form; a longer one is sent on one line. Every
// request but a tool call with a large --input is far shorter.
inline constexpr std::size_t max_indented_body = 1024 * 1024;

// The largest answer body read, counted after gzip decoding.
inline constexpr std::size_t max_answer_body = 10 * 1024 * 1024;

}  // namespace velnor
