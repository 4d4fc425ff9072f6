// The real binary against a service that misbehaves on the wire, with a key and with a sign-in in
// the real keychain: every fault ends in exactly one message on standard error and status 1, the
// keychain entry stays byte for byte as it was (or holds the renewed sign-in where a renewal
// succeeded), memory stays bounded, and no token or key appears in anything printed.
#include "client/saved_sign_in.hpp"
#include "support/fault_server.hpp"
#include "support/keychain_daemon_test.hpp"
#include "support/keychain_entries.hpp"
#include "support/run_velnor.hpp"
#include "support/seconds_now.hpp"
#include "support/silent_bus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>

namespace velnor::test_support {
namespace {

// Recognisable values: if any of them shows up in what velnor prints, a secret has leaked.
const std::string key_marker = "KEYMARKER-a81f";
const std::string access_marker = "ACCESSMARKER-c3d7";
const std::string refresh_marker = "REFRESHMARKER-e59b";
const std::string new_access_marker = "NEWACCESSMARKER-1b2c";
const std::string new_refresh_marker = "NEWREFRESHMARKER-7d8e";
const std::vector<std::string> secrets = {key_marker, access_marker, refresh_marker,
                                          new_access_marker, new_refresh_marker};

const std::string ended = "Your Velnor sign in has ended. Sign in again with: velnor login";
const std::string no_token = "Velnor's answer had no token in it. Sign in again with: velnor login";
const std::string too_many = "Too many requests to Velnor at once. Wait a minute and try again.";
const std::string key_refused =
    "Velnor did not accept the key in VELNOR_KEY. Make a new one in Velnor, under AI.";

std::string unreachable_message(const std::string& server) {
  return "Could not reach Velnor at " + server + ". Check your connection and try again.";
}
std::string unreadable(int status) {
  return "Velnor gave an answer the CLI could not read (status " + std::to_string(status) +
         "). Try again in a moment.";
}

const std::string catalogue_text =
    R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"search_records","title":"Find"}]}})";
const std::string call_text =
    R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Found 1 record."}]}})";
const std::string token_text = R"({"access_token":")" + new_access_marker +
                               R"(","refresh_token":")" + new_refresh_marker +
                               R"(","expires_in":900})";

// A body far larger than the 10 MiB velnor reads, that would still be a good answer if it were
// read whole: the good text followed by 256 MiB of white space, about 250 KB on the wire.
constexpr std::size_t bomb_spaces = 256u << 20;
// Reading the answer may cost the 10 MiB of the limit a few times over (the body, its parsed
// value, a sanitizer's bookkeeping); reading the whole inflated body would cost 256 MiB more.
constexpr long allowed_growth_kib = 48 * 1024;

// One way of failing, for either endpoint: the bytes written for a request, given the good answer
// the endpoint would otherwise give and its own path. What follows from it depends on which
// endpoint misbehaves.
struct Fault {
  std::string name;
  std::function<std::string(const std::string& good, const std::string& path)> bytes;
  // On the MCP endpoint, given the server address; a key and a sign-in see the same message
  // except where the row says otherwise.
  std::function<std::string(const std::string& server)> tools_message;
  std::string renewal_message;  // when the token endpoint answers so
  bool refused = false;         // nothing listens at all
  bool unauthorized = false;    // the 401 row: a sign-in is renewed once before it ends
  bool bomb = false;
};

std::string ok(const std::vector<std::string>& headers, const std::string& body) {
  return http_answer("HTTP/1.1 200 OK", headers, body);
}

// The most memory velnor takes for a small good answer, in this build (sanitizers need more), plus
// the growth allowed for the largest answer it reads.
long memory_bound_kib() {
  FaultServer service;
  service.answer("/api/mcp", ok({"Content-Type: application/json"}, catalogue_text));
  std::vector<std::string> argv{velnor_binary(), "--server", service.address(), "tools"};
  const auto result = run_program(argv, {{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}}, 60);
  EXPECT_EQ(result.status, 0) << result.err;
  std::printf("[ figures  ] peak memory with a small answer: %ld KiB\n", result.peak_memory_kib);
  return result.peak_memory_kib + allowed_growth_kib;
}

std::vector<Fault> faults() {
  const auto message = [](std::string text) { return [text](const std::string&) { return text; }; };
  return {
      {"connection refused", {}, unreachable_message, ended, true},
      {"closes before the status line",
       [](const std::string&, const std::string&) { return std::string(); }, unreachable_message,
       ended},
      {"closes in the middle of the body",
       [](const std::string& good, const std::string&) {
         // The head promises the whole body; half of it comes.
         return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(good.size()) + "\r\n\r\n" + good.substr(0, good.size() / 2);
       },
       message(unreadable(200)), no_token},
      {"a truncated gzip body",
       [](const std::string& good, const std::string&) {
         const std::string whole = gzip(good);
         return ok({"Content-Type: application/json", "Content-Encoding: gzip"},
                   whole.substr(0, whole.size() / 2));
       },
       message(unreadable(200)), no_token},
      {"a gzip body that inflates far past 10 MiB",
       [](const std::string& good, const std::string&) {
         return ok({"Content-Type: application/json", "Content-Encoding: gzip"},
                   gzip_with_spaces(good, bomb_spaces));
       },
       message(unreadable(200)), no_token, false, false, true},
      {"a redirect loop",
       [](const std::string&, const std::string& path) {
         return http_answer("HTTP/1.1 307 Temporary Redirect", {"Location: " + path}, "");
       },
       unreachable_message, ended},
      {"401 on every request",
       [](const std::string&, const std::string&) {
         return http_answer("HTTP/1.1 401 Unauthorized", {"Content-Type: application/json"},
                            R"({"error":"invalid_token"})");
       },
       message(ended), ended, false, true},
      {"429",
       [](const std::string& good, const std::string&) {
         // Even a body with a result does not count.
         return http_answer("HTTP/1.1 429 Too Many Requests",
                            {"Content-Type: application/json", "Retry-After: 1"}, good);
       },
       message(too_many), ended},
      {"502 with HTML",
       [](const std::string&, const std::string&) {
         return http_answer("HTTP/1.1 502 Bad Gateway", {"Content-Type: text/html"},
                            "<html><body><h1>502 Bad Gateway</h1></body></html>");
       },
       message(unreadable(502)), ended},
      {"an event stream",
       [](const std::string& good, const std::string&) {
         return ok({"Content-Type: text/event-stream"}, "event: message\ndata: " + good + "\n\n");
       },
       message(unreadable(200)), no_token},
      {"valid JSON followed by garbage",
       [](const std::string& good, const std::string&) {
         return ok({"Content-Type: application/json"}, good + "\n<garbage>");
       },
       message(unreadable(200)), no_token},
  };
}

// The service of one row: the MCP endpoint and the token endpoint, either of which may be the
// faulty one. Each row has a server of its own, so its keychain entry is its own too.
enum class Faulty { catalogue, tool_call, token_endpoint };

struct RowService {
  RowService(const Fault& fault, Faulty where) {
    const bool fault_at_token_endpoint = where == Faulty::token_endpoint;
    if (fault.refused) {
      address = "http://127.0.0.1:" + std::to_string(refused_port());
      return;
    }
    address = server.address();
    const auto faulty = [&fault](const std::string& good,
                                 const std::string& path) -> FaultServer::Handler {
      return [bytes = fault.bytes, good, path](const RawRequest&) {
        return RawAnswer{bytes(good, path)};
      };
    };
    const auto good = [](const std::string& body) -> FaultServer::Handler {
      return [answer = ok({"Content-Type: application/json"}, body)](const RawRequest&) {
        return RawAnswer{answer};
      };
    };
    if (where == Faulty::tool_call) {
      // The catalogue comes; the call of the tool meets the fault.
      server.on("/api/mcp", [catalogue = good(catalogue_text),
                             call = faulty(call_text, "/api/mcp")](const RawRequest& request) {
        return request.body.find("\"tools/call\"") == std::string::npos ? catalogue(request)
                                                                        : call(request);
      });
    } else {
      server.on("/api/mcp", fault_at_token_endpoint ? good(catalogue_text)
                                                    : faulty(catalogue_text, "/api/mcp"));
    }
    server.on("/api/mcp/oauth/token", fault_at_token_endpoint
                                          ? faulty(token_text, "/api/mcp/oauth/token")
                                          : good(token_text));
  }
  FaultServer server;
  std::string address;
};

void expect_only_the_message(const RunResult& result, const std::string& message,
                             const std::string& row) {
  EXPECT_EQ(result.status, 1) << row;
  EXPECT_EQ(result.out, "") << row;
  EXPECT_EQ(result.err, message + "\n") << row;
  for (const auto& secret : secrets) {
    EXPECT_EQ(result.out.find(secret), std::string::npos) << row << ": " << secret;
    EXPECT_EQ(result.err.find(secret), std::string::npos) << row << ": " << secret;
  }
}

RunResult run_tools(const VelnorRunner& velnor, const std::string& server) {
  std::vector<std::string> argv{velnor_binary(), "--server", server, "tools"};
  return run_program(argv, velnor.environment(), 60);
}

TEST(FaultsOnTheWire, WithAKeyEachEndsInItsOneMessage) {
  const long memory_bound = memory_bound_kib();
  for (const auto& fault : faults()) {
    RowService service(fault, Faulty::catalogue);
    VelnorRunner velnor;
    velnor.set_env("VELNOR_KEY", key_marker);
    const auto result = run_tools(velnor, service.address);
    expect_only_the_message(result,
                            fault.unauthorized ? key_refused : fault.tools_message(service.address),
                            fault.name);
    if (fault.bomb) {
      EXPECT_LT(result.peak_memory_kib, memory_bound) << fault.name;
      std::printf("[ figures  ] peak memory with the gzip bomb: %ld KiB\n", result.peak_memory_kib);
    }
    // A key is never renewed, whatever the service says.
    EXPECT_TRUE(service.server.requests_to("/api/mcp/oauth/token").empty()) << fault.name;
  }
}

TEST(FaultsOnTheWire, AToolCallEndsInTheSameMessages) {
  const long memory_bound = memory_bound_kib();
  for (const auto& fault : faults()) {
    if (fault.refused) continue;  // nothing to call once the catalogue could not be read
    RowService service(fault, Faulty::tool_call);
    VelnorRunner velnor;
    velnor.set_env("VELNOR_KEY", key_marker);
    const auto result =
        run_program({velnor_binary(), "--server", service.address, "search", "acme", "corp"},
                    velnor.environment(), 60);
    expect_only_the_message(result,
                            fault.unauthorized ? key_refused : fault.tools_message(service.address),
                            fault.name);
    const auto requests = service.server.requests_to("/api/mcp");
    ASSERT_GE(requests.size(), 2u) << fault.name;
    EXPECT_NE(requests[1].body.find("\"tools/call\""), std::string::npos) << fault.name;
    if (fault.bomb) {
      EXPECT_LT(result.peak_memory_kib, memory_bound);
    }
  }
}

using FaultsWithTheKeychain = KeychainDaemonTest;

TEST_F(FaultsWithTheKeychain, AFaultyAnswerLeavesTheStoredSignInAsItWas) {
  const long memory_bound = memory_bound_kib();
  for (const auto& fault : faults()) {
    RowService service(fault, Faulty::catalogue);
    const auto entry = remove_at_end(service.address);
    const std::string before =
        saved_json({"cid", access_marker, refresh_marker, seconds_now() + 3600, "Acme"});
    ASSERT_TRUE(keychain_->store(service.address, before));

    const auto result = run_tools(velnor_, service.address);
    expect_only_the_message(result, fault.tools_message(service.address), fault.name);
    const auto stored = keychain_->lookup(service.address);
    ASSERT_TRUE(stored) << fault.name;
    if (fault.unauthorized) {
      // The 401 led to one renewal, which the keychain keeps, and one resend, refused again.
      const auto renewed = parse_saved(*stored);
      ASSERT_TRUE(renewed);
      EXPECT_TRUE(keychain_->holds_exactly(
          service.address,
          saved_json({"cid", new_access_marker, new_refresh_marker, renewed->expires_at, "Acme"})));
      EXPECT_EQ(service.server.requests_to("/api/mcp").size(), 2u);
    } else {
      EXPECT_EQ(*stored, before) << fault.name;
    }
    if (fault.bomb) {
      EXPECT_LT(result.peak_memory_kib, memory_bound);
    }
  }
}

TEST_F(FaultsWithTheKeychain, AFaultyRenewalEndsTheSignInAndChangesNothing) {
  const long memory_bound = memory_bound_kib();
  for (const auto& fault : faults()) {
    RowService service(fault, Faulty::token_endpoint);
    const auto entry = remove_at_end(service.address);
    // An ended sign-in, stored as another program might have written it.
    const std::string before = "{\"refresh_token\": \"" + refresh_marker +
                               "\", \"access_token\": \"" + access_marker +
                               "\", \"client_id\": \"cid\", \"expires_at\": 0}";
    ASSERT_TRUE(keychain_->store(service.address, before));

    const auto result = run_tools(velnor_, service.address);
    expect_only_the_message(result, fault.renewal_message, fault.name);
    EXPECT_EQ(keychain_->lookup(service.address), before) << fault.name;
    if (!fault.refused) {
      EXPECT_FALSE(service.server.requests_to("/api/mcp/oauth/token").empty()) << fault.name;
      EXPECT_TRUE(service.server.requests_to("/api/mcp").empty()) << fault.name;
    }
    if (fault.bomb) {
      EXPECT_LT(result.peak_memory_kib, memory_bound);
    }
  }
}

// A lifetime beyond the double range in a renewal answer is unusable, not unreadable: the service
// has already rotated the refresh token, so the renewed sign-in is kept with the usual hour.
TEST_F(FaultsWithTheKeychain, ARenewalWithAnOutOfRangeLifetimeKeepsTheNewSignIn) {
  FaultServer service;
  service.answer("/api/mcp", ok({"Content-Type: application/json"}, catalogue_text));
  service.answer("/api/mcp/oauth/token",
                 ok({"Content-Type: application/json"},
                    R"({"access_token":")" + new_access_marker + R"(","refresh_token":")" +
                        new_refresh_marker + R"(","expires_in":1e400})"));
  const auto entry = remove_at_end(service.address());
  ASSERT_TRUE(keychain_->store(service.address(),
                               saved_json({"cid", access_marker, refresh_marker, 0, "Acme"})));
  const std::uint64_t before = seconds_now();
  const auto result = run_tools(velnor_, service.address());
  const std::uint64_t after = seconds_now();
  EXPECT_EQ(result.status, 0) << result.err;
  const auto stored = keychain_->lookup(service.address());
  ASSERT_TRUE(stored);
  const auto renewed = parse_saved(*stored);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->access_token, new_access_marker);
  EXPECT_EQ(renewed->refresh_token, new_refresh_marker);
  EXPECT_GE(renewed->expires_at, before + 3600);
  EXPECT_LE(renewed->expires_at, after + 3600);
}

// A keychain that goes away between two commands, or gets locked: the next commands answer at
// once as if nobody were signed in. Each runs in a private session of its own, since stopping or
// locking the shared keyring would disturb the tests beside it.
TEST_F(FaultsWithTheKeychain, AStoppedOrLockedKeychainAnswersAtOnce) {
  const std::string script = R"script(
    printf '%s' "$SAVED" | secret-tool store --label=x service "Velnor CLI" username "$SERVER"
    $VELNOR_LAUNCHER "$VELNOR" --server "$SERVER" tools >/dev/null 2>&1
    echo "before: $?"
    if [ "$HOW" = stop ]; then
      kill "$VELNOR_KEYRING_DAEMON_PID"
      while kill -0 "$VELNOR_KEYRING_DAEMON_PID" 2>/dev/null; do sleep 0.05; done
    else
      "$LOCK_KEYCHAIN"
    fi
    for words in "tools" "use Acme" "logout"; do
      start=$(date +%s%N)
      $VELNOR_LAUNCHER "$VELNOR" --server "$SERVER" $words >/dev/null 2>&1
      status=$?
      echo "$words: $status $(( ($(date +%s%N) - start) / 1000000 ))"
    done
  )script";
  FaultServer service;
  service.answer("/api/mcp", ok({"Content-Type: application/json"}, catalogue_text));
  const Saved saved{"cid", access_marker, refresh_marker, seconds_now() + 3600, std::nullopt};
  for (const std::string how : {"stop", "lock"}) {
    const auto result = run_in_own_keychain_session(
        script, {{"HOW", how}, {"SAVED", saved_json(saved)}, {"SERVER", service.address()}}, 120);
    ASSERT_EQ(result.status, 0) << how << ": " << result.err;
    std::istringstream lines(result.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "before: 0") << how;
    // tools: not signed in; use: sign in first; logout: the sign-in is still kept, since the bus
    // starts a stopped daemon anew with its keyring locked, and a locked keyring keeps it too.
    for (const auto& [words, status] :
         {std::pair<std::string, int>{"tools", 1}, {"use Acme", 1}, {"logout", 1}}) {
      ASSERT_TRUE(std::getline(lines, line)) << how;
      std::istringstream fields(line.substr(line.find(':') + 1));
      int got_status = -1;
      long milliseconds = -1;
      fields >> got_status >> milliseconds;
      EXPECT_EQ(line.substr(0, line.find(':')), words) << how;
      EXPECT_EQ(got_status, status) << how << ": " << line;
      // A bound that only a hang could break.
      EXPECT_LT(milliseconds, 10'000) << how << ": " << line;
      std::printf("[ figures  ] keychain %s, %s: %ld ms\n", how.c_str(), words.c_str(),
                  milliseconds);
    }
  }
}

// A secret service that owns its name but whose own work is stuck (it still answers a ping from
// the D-Bus library's thread): every command answers as if there were no keychain, within the
// keychain's short time-out rather than the bus's 25 s, and logout does not report gone a sign-in
// that the stuck service may hold.
TEST(FaultsWithAStuckKeychain, EachCommandAnswersAsIfThereWereNone) {
  const std::string script = R"script(
    coproc STUCK { exec "$FAKE_SECRET_SERVICE" stuck; }
    read -r line <&"${STUCK[0]}"
    [ "$line" = ready ] || exit 3
    for words in "tools" "use Acme" "logout"; do
      start=$(date +%s%N)
      $VELNOR_LAUNCHER "$VELNOR" --server http://127.0.0.1:9 $words >/dev/null 2>"$ERRORS"
      status=$?
      echo "$words: $status $(( ($(date +%s%N) - start) / 1000000 ))"
    done
    cat "$ERRORS"
    kill "$STUCK_PID"
  )script";
  const TempDir folder;
  const auto result = run_program({"dbus-run-session", "--", "/bin/bash", "-c", script},
                                  {{"PATH", "/usr/bin:/bin"},
                                   {"VELNOR", velnor_binary()},
                                   {"VELNOR_LAUNCHER", velnor_launcher_line()},
                                   {"FAKE_SECRET_SERVICE", VELNOR_FAKE_SECRET_SERVICE},
                                   {"ERRORS", (folder.path() / "errors").string()}},
                                  180);
  ASSERT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.out);
  // tools: not signed in; use: sign in first; logout: the sign-in may still be kept.
  for (const auto& [words, status] :
       {std::pair<std::string, int>{"tools", 1}, {"use Acme", 1}, {"logout", 1}}) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << result.out;
    std::istringstream fields(line.substr(line.find(':') + 1));
    int got_status = -1;
    long milliseconds = -1;
    fields >> got_status >> milliseconds;
    EXPECT_EQ(line.substr(0, line.find(':')), words);
    EXPECT_EQ(got_status, status) << line;
    // A bound that only waiting out the bus's own time-out could break.
    EXPECT_LT(milliseconds, 10'000) << line;
    std::printf("[ figures  ] stuck keychain, %s: %ld ms\n", words.c_str(), milliseconds);
  }
  // The last command's message, logout's, names the service that does not answer.
  std::string message;
  std::getline(lines, message);
  EXPECT_EQ(message,
            "Your sign in could not be removed: this computer's keychain cannot be reached, as no "
            "Secret Service answers on the session bus.");
}

// A session bus that never answers, in either shape: every command answers as if there were no
// keychain, within the bus connection's short time-out, instead of waiting for ever.
TEST(FaultsWithASilentBus, EachCommandAnswersAsIfThereWereNone) {
  for (const auto shape :
       {SilentBus::Shape::accepts_and_stays_silent, SilentBus::Shape::never_accepts}) {
    const SilentBus bus(shape);
    const std::string name =
        shape == SilentBus::Shape::never_accepts ? "never accepts" : "accepts and stays silent";
    // tools: not signed in; use: sign in first; logout: the sign-in may still be kept.
    for (const auto& [words, status] : {std::pair<std::vector<std::string>, int>{{"tools"}, 1},
                                        {{"use", "Acme"}, 1},
                                        {{"logout"}, 1}}) {
      std::vector<std::string> argv{velnor_binary(), "--server", "http://127.0.0.1:9"};
      argv.insert(argv.end(), words.begin(), words.end());
      const auto start = std::chrono::steady_clock::now();
      const auto result = run_program(
          argv, {{"PATH", "/usr/bin:/bin"}, {"DBUS_SESSION_BUS_ADDRESS", bus.address()}}, 60);
      const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
      EXPECT_EQ(result.status, status) << name << ", " << words[0] << ": " << result.err;
      if (words[0] == "tools") {
        EXPECT_NE(result.err.find("velnor login"), std::string::npos) << name << ": " << result.err;
      }
      // The program is given a minute: only a connect without a limit of its own could break this.
      EXPECT_LT(milliseconds, 30'000) << name << ", " << words[0];
      std::printf("[ figures  ] silent bus (%s), %s: %lld ms\n", name.c_str(), words[0].c_str(),
                  static_cast<long long>(milliseconds));
    }
  }
}

}  // namespace
}  // namespace velnor::test_support
