// The real binary reading a large answer with its address space limited, as a system that commits
// what a program reserves would limit it. Reading takes a small multiple of the answer whatever its
// shape; where not even that is left, velnor ends with one message and status 1 and leaves the
// keychain as it was, never through an uncaught exception.
#include "client/saved_sign_in.hpp"
#include "support/fault_server.hpp"
#include "support/keychain_daemon_test.hpp"
#include "support/keychain_entries.hpp"
#include "support/live_process.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velnor::test_support {
namespace {

constexpr std::size_t answer_size = 10 * 1024 * 1024 - 64;  // just under what velnor reads

// A catalogue of one tool with seven long arrays of small numbers beside it: long runs of values
// that close one after another while those before them are held, about `answer_size` bytes.
std::string seven_number_arrays() {
  const std::string tools =
      R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"search_records","title":"Find"}])";
  const std::size_t per_array = (answer_size - tools.size() - 2) / 7;
  std::string text = tools;
  text.reserve(answer_size);
  for (int i = 0; i < 7; ++i) {
    const std::size_t end = tools.size() + (i + 1) * per_array;
    text += ",\"a" + std::to_string(i) + "\":[1";
    while (text.size() + 3 <= end)
      text += ",1";
    text += ']';
  }
  text += "}}";
  return text;
}

// The address space the process has now, in bytes; zero when it cannot be read.
std::uint64_t address_space_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// A service whose catalogue is the answer. When velnor's request arrives, all velnor needs besides
// the answer (its libraries, libcurl's connection, the keychain's session) is in place: its address
// space is then limited to what it has plus `room`, so that the limit counts what the answer costs,
// whatever the rest costs on this system.
class LimitingService {
 public:
  LimitingService(const std::string& answer, std::uint64_t room)
      : LimitingService([answer](const RawRequest&) { return answer; }, room) {}

  // Answers each request with the body `answer_for` gives; the limit is set at the first.
  LimitingService(std::function<std::string(const RawRequest&)> answer_for, std::uint64_t room) {
    server_.on("/api/mcp",
               [pid = started_.get_future().share(), room, limited = std::make_shared<bool>(false),
                answer_for = std::move(answer_for)](const RawRequest& request) {
                 if (!*limited) {
                   *limited = true;
                   const std::uint64_t in_use = address_space_of(pid.get());
                   const rlimit limit{in_use + room, in_use + room};
                   if (in_use == 0 || ::prlimit(pid.get(), RLIMIT_AS, &limit, nullptr) != 0) {
                     ADD_FAILURE() << "could not limit velnor's address space";
                   }
                 }
                 return RawAnswer{http_answer("HTTP/1.1 200 OK", {"Content-Type: application/json"},
                                              answer_for(request))};
               });
  }

  [[nodiscard]] std::string address() const { return server_.address(); }

  // Runs `velnor tools` against the service, once.
  RunResult run_tools(const std::map<std::string, std::string>& environment) {
    auto result = run({"tools"}, environment);
    EXPECT_EQ(requests().size(), 1u);
    return result;
  }

  // Runs velnor with these words against the service, once.
  RunResult run(const std::vector<std::string>& words,
                const std::map<std::string, std::string>& environment) {
    std::vector<std::string> argv = {velnor_binary(), "--server", address()};
    argv.insert(argv.end(), words.begin(), words.end());
    LiveProcess velnor(argv, environment);
    started_.set_value(velnor.pid());
    return velnor.finish(std::chrono::seconds(120));
  }

  [[nodiscard]] std::vector<RawRequest> requests() const { return server_.requests_to("/api/mcp"); }

 private:
  std::promise<pid_t> started_;
  FaultServer server_;
};

// Why a limit cannot be set on this build or this program, if it cannot.
std::optional<std::string> why_no_limit() {
  if (velnor_is_sanitized()) {
    return "the sanitizer build reserves terabytes of address space for its shadow memory at "
           "start, so an address-space limit says nothing about it";
  }
  if (velnor_is_windows_program()) {
    return "velnor.exe runs under Wine, whose own address space is not velnor's";
  }
  return std::nullopt;
}

TEST(MemoryLimit, AnAnswerIsReadWithinSixteenTimesItsSize) {
  if (const auto why = why_no_limit()) GTEST_SKIP() << *why;
  const std::string answer = seven_number_arrays();
  ASSERT_GT(answer.size(), answer_size - 100);
  ASSERT_LE(answer.size(), answer_size);
  LimitingService service(answer, 16 * static_cast<std::uint64_t>(answer.size()));
  const auto result = service.run_tools({{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("search_records"), std::string::npos) << result.out;
}

// Files for --input of about `answer_size` bytes, in the shapes that cost the most for their size:
// one list of empty objects (the most values per byte), and lists nested nearly as deep as velnor
// reads (each value would stand on a line of its own, indented by up to 2000 spaces).
std::string input_of_empty_objects() {
  std::string text = R"({"items":[{})";
  text.reserve(answer_size);
  while (text.size() + 5 <= answer_size)
    text += ",{}";
  return text + "]}";
}

std::string input_nested_deeply() {
  const std::string nest = std::string(990, '[') + std::string(990, ']');
  std::string text = R"({"items":[)" + nest;
  text.reserve(answer_size);
  while (text.size() + nest.size() + 3 <= answer_size)
    text += "," + nest;
  return text + "]}";
}

// The request velnor sends for such an input: on one line, as every long body is sent.
std::string request_of(const std::string& input) {
  return R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":)" + input +
         R"(,"name":"echo"}})";
}

// A catalogue of the one tool "echo", which takes anything, and its result.
std::string echo_answer(const RawRequest& request) {
  if (request.body.find("\"tools/list\"") != std::string::npos) {
    return R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"echo"}]}})";
  }
  return R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"sent"}]}})";
}

TEST(MemoryLimit, AnInputFileIsSentWithinSixteenTimesItsSize) {
  if (const auto why = why_no_limit()) GTEST_SKIP() << *why;
  for (const auto& input : {input_of_empty_objects(), input_nested_deeply()}) {
    const TempDir folder;
    const auto file = folder.path() / "big.json";
    ASSERT_LE(input.size(), answer_size);
    ASSERT_GT(input.size(), answer_size - 4096);
    std::ofstream(file, std::ios::binary) << input;
    LimitingService service(echo_answer, 16 * static_cast<std::uint64_t>(input.size()));

    const auto result = service.run({"call", "echo", "--input", "@" + file.string()},
                                    {{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "sent\n");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].body == request_of(input)) << requests[1].body.size() << " bytes sent";
  }
}

TEST(MemoryLimit, RunningOutReadingAnInputFileEndsInOneMessage) {
  if (const auto why = why_no_limit()) GTEST_SKIP() << *why;
  const TempDir folder;
  const auto file = folder.path() / "big.json";
  const std::string input = input_of_empty_objects();
  std::ofstream(file, std::ios::binary) << input;
  // Room for the text twice over, and far from room for its values.
  LimitingService service(echo_answer, 2 * static_cast<std::uint64_t>(input.size()));

  const auto result = service.run({"call", "echo", "--input", "@" + file.string()},
                                  {{"PATH", "/usr/bin:/bin"}, {"VELNOR_KEY", "k"}});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "velnor ran out of memory reading " + file.string() +
                            ". Free some memory and try again.\n");
  EXPECT_EQ(service.requests().size(), 1u);
}

using MemoryLimitWithTheKeychain = KeychainDaemonTest;

TEST_F(MemoryLimitWithTheKeychain, RunningOutEndsInOneMessageAndLeavesTheSignIn) {
  if (const auto why = why_no_limit()) GTEST_SKIP() << *why;
  const std::string answer = seven_number_arrays();
  // Room for the answer's text twice over, and far from room for its values.
  LimitingService service(answer, 2 * static_cast<std::uint64_t>(answer.size()));
  const auto entry = remove_at_end(service.address());
  const std::string before =
      saved_json({"cid", "access-a81f", "refresh-c3d7",
                  static_cast<std::uint64_t>(std::time(nullptr)) + 3600, "Acme"});
  ASSERT_TRUE(keychain_->store(service.address(), before));

  const auto result = service.run_tools(velnor_.environment());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "velnor ran out of memory reading Velnor's answer. Free some memory and try again.\n");
  EXPECT_EQ(keychain_->lookup(service.address()), before);
}

}  // namespace
}  // namespace velnor::test_support
