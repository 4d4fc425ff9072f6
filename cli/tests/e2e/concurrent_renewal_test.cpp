// Several velnor processes that start with the same stored sign-in, ended or refused, against a
// service that rotates refresh tokens (a used one is refused at once): one of them renews while
// the others wait for the renewal lock, and then they take what it stored.
#include "client/saved_sign_in.hpp"
#include "support/credential_manager_entries.hpp"
#include "support/fake_service.hpp"
#include "support/keychain_entries.hpp"
#include "support/live_process.hpp"
#include "support/run_velnor.hpp"
#include "support/seconds_now.hpp"
#include "support/skip_unless_ci.hpp"
#include "system/renewal_lock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>

namespace velnor::test_support {
namespace {

namespace fs = std::filesystem;

const std::string tools_listing =
    "search_records  Find\n\n1 tools. See what one takes with: velnor help <tool>\n";

// How many processes have the file open: the commands that wait for or hold the renewal lock.
int processes_with_open(const fs::path& file) {
  std::error_code error;
  const fs::path target = fs::weakly_canonical(file, error);
  int count = 0;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fd_error;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fd_error)) {
      std::error_code link_error;
      if (fs::read_symlink(fd.path(), link_error) == target) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Whether some process holds the lock file's lock now; asked without waiting.
bool someone_holds(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // lets go of the lock when this took it
  return held;
}

// The renewal lock of a server address, looked at from outside the commands: for the Linux
// program the lock file in the runtime folder, for velnor.exe the named mutex of that name, through
// credential_dump.exe in the same Wine prefix.
class RenewalLockProbe {
 public:
  RenewalLockProbe(const std::string& server, const fs::path& runtime)
      : name_(renewal_lock_name(server)), file_(runtime / "velnor" / name_) {}

  // How many commands wait for the lock or hold it.
  [[nodiscard]] int commands_at_it() const {
    if (!velnor_is_windows_program()) return processes_with_open(file_);
    return mutex_state().first;
  }
  // Whether a command holds it now; asked without waiting.
  [[nodiscard]] bool held() const {
    if (!velnor_is_windows_program()) return someone_holds(file_);
    return mutex_state().second;
  }

 private:
  // credential_dump.exe's "open=N held=0|1"; -1 and false when it could not tell.
  [[nodiscard]] std::pair<int, bool> mutex_state() const {
    std::vector<std::string> argv = credential_dump_command();
    argv.insert(argv.end(), {"--lock", "Local\\" + name_});
    const auto result = run_program(argv, launcher_environment(), 60);
    int open = -1;
    int held = 0;
    if (result.status != 0 ||
        std::sscanf(result.out.c_str(), "open=%d held=%d", &open, &held) != 2) {
      ADD_FAILURE() << "credential_dump.exe --lock: " << result.out << result.err;
      return {-1, false};
    }
    return {open, held == 1};
  }

  std::string name_;
  fs::path file_;
};

// Waits, within a bound that only keeps a broken command from hanging the test, until the
// condition holds.
bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The service side: access and refresh tokens of one generation at a time; a refresh token works
// once and a spent one is refused at once. The first renewal can be held until an event.
class RotatingService {
 public:
  RotatingService() {
    service.on("/api/mcp/oauth/token",
               [this](const RecordedRequest& request) { return renew(request); });
    service.on("/api/mcp", [this](const RecordedRequest& request) {
      if (request.header("Authorization") != "Bearer " + access()) {
        return Reply::json({{"error", "invalid_token"}}, 401);
      }
      return catalogue_reply(Json::array({{{"name", "search_records"}, {"title", "Find"}}}));
    });
  }

  // Called before the first renewal is answered (after the refresh token was spent).
  std::function<void()> hold_first_renewal = [] {};
  FakeService service;

 private:
  Reply renew(const RecordedRequest& request) {
    bool first = false;
    Json tokens;
    {
      std::lock_guard lock(mutex_);
      if (request.json()["refresh_token"] != "refresh-" + std::to_string(generation_)) {
        return Reply::json({{"error", "invalid_grant"}, {"error_description", "Already used."}},
                           400);
      }
      first = generation_ == 1;
      ++generation_;
      tokens = {{"access_token", "access-" + std::to_string(generation_)},
                {"refresh_token", "refresh-" + std::to_string(generation_)},
                {"expires_in", 900}};
    }
    if (first) hold_first_renewal();
    return Reply::json(tokens);
  }
  std::string access() {
    std::lock_guard lock(mutex_);
    return "access-" + std::to_string(generation_);
  }

  std::mutex mutex_;
  int generation_ = 1;
};

class ConcurrentRenewal : public ::testing::Test {
 protected:
  void SetUp() override {
    keychain_ = velnor_keychain();
    if (!keychain_) VELNOR_SKIP_UNLESS_CI(why_no_keychain());
    velnor_.inherit_env("DBUS_SESSION_BUS_ADDRESS");
    velnor_.set_env("VELNOR_SERVER", server_.service.address());
    velnor_.set_env("XDG_RUNTIME_DIR", runtime_.path().string());
  }
  void TearDown() override {
    if (keychain_) (void)keychain_->clear(server_.service.address());
  }

  // A stored sign-in whose access token the service no longer takes; with `ended` its
  // expires_at says so too, and the commands renew before they send anything.
  void store_first_sign_in(bool ended) {
    const Saved before{"cid", "access-0", "refresh-1",
                       ended ? seconds_now() - 10 : seconds_now() + 3600, "Acme"};
    ASSERT_TRUE(keychain_->store(server_.service.address(), saved_json(before)));
  }
  [[nodiscard]] std::optional<Saved> stored() const {
    const auto text = keychain_->lookup(server_.service.address());
    return text ? parse_saved(*text) : std::nullopt;
  }
  [[nodiscard]] RenewalLockProbe lock() const {
    return {server_.service.address(), runtime_.path()};
  }
  std::vector<RunResult> run_together(int count) {
    std::vector<std::future<RunResult>> runs;
    for (int i = 0; i < count; ++i)
      runs.push_back(std::async(std::launch::async, [this] { return velnor_.run({"tools"}); }));
    std::vector<RunResult> results;
    for (auto& run : runs)
      results.push_back(run.get());
    return results;
  }

  std::shared_ptr<const KeychainEntries> keychain_;
  RotatingService server_;
  TempDir runtime_;
  VelnorRunner velnor_;
};

TEST_F(ConcurrentRenewal, EightCommandsRenewOnceAndAllGoOnWithTheRenewedSignIn) {
  for (const bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "expires_at has passed" : "the service refuses the access token");
    RotatingService server;
    velnor_.set_env("VELNOR_SERVER", server.service.address());
    const auto entry = remove_at_end(server.service.address());
    const RenewalLockProbe lock(server.service.address(), runtime_.path());
    // Every command has read the old sign-in and come to the lock before the renewal is answered:
    // without the lock, the other seven would spend the same refresh token and be refused.
    std::atomic<bool> all_at_the_lock = false;
    server.hold_first_renewal = [&lock, &all_at_the_lock] {
      all_at_the_lock = eventually([&] { return lock.commands_at_it() == 8; });
    };
    const Saved before{"cid", "access-0", "refresh-1",
                       ended ? seconds_now() - 10 : seconds_now() + 3600, "Acme"};
    ASSERT_TRUE(keychain_->store(server.service.address(), saved_json(before)));

    for (const auto& result : run_together(8)) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, tools_listing);
      EXPECT_EQ(result.err, "");
    }
    const auto renewals = server.service.requests_to("/api/mcp/oauth/token");
    EXPECT_TRUE(all_at_the_lock) << "the commands were not seen waiting for the lock";
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].json()["refresh_token"], "refresh-1");
    const auto text = keychain_->lookup(server.service.address());
    ASSERT_TRUE(text);
    const auto kept = parse_saved(*text);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (Saved{"cid", "access-2", "refresh-2", kept->expires_at, "Acme"}));
    EXPECT_TRUE(keychain_->holds_exactly(server.service.address(), saved_json(*kept)));
  }
}

// A command killed while it holds the lock (its renewal held by the service) lets go of it with
// its death, so the next command finds the lock free and renews at once.
TEST_F(ConcurrentRenewal, ACommandKilledHoldingTheLockLeavesItFree) {
  store_first_sign_in(true);
  std::promise<void> killed;
  std::shared_future<void> after_kill = killed.get_future().share();
  std::promise<void> arrived;
  auto renewal_arrived = arrived.get_future();
  std::atomic<int> token_requests = 0;
  server_.service.on("/api/mcp/oauth/token", [&](const RecordedRequest& request) {
    if (++token_requests == 1) {
      // The first command's renewal: it never gets an answer, and the token is not spent.
      arrived.set_value();
      after_kill.wait();
      return Reply::text(500, "gone");
    }
    EXPECT_EQ(request.json()["refresh_token"], "refresh-1");
    return Reply::json(
        {{"access_token", "access-2"}, {"refresh_token", "refresh-2"}, {"expires_in", 900}});
  });
  server_.service.on("/api/mcp", [](const RecordedRequest&) {
    return catalogue_reply(Json::array({{{"name", "search_records"}, {"title", "Find"}}}));
  });

  std::vector<std::string> argv = {velnor_binary(), "tools"};
  LiveProcess first(argv, velnor_.environment());
  ASSERT_EQ(renewal_arrived.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(lock().held());
  first.kill();
  EXPECT_FALSE(lock().held());
  killed.set_value();

  const auto second = velnor_.run({"tools"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, tools_listing);
  EXPECT_EQ(token_requests, 2);
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->refresh_token, "refresh-2");
}

// Where the lock file goes, and that a command renews as before when it can have none. A command
// that does not renew never makes one.
TEST_F(ConcurrentRenewal, TheLockFileSitsInAPrivateFolderOrIsDoneWithout) {
  TempDir elsewhere;
  const fs::path not_a_folder = elsewhere.path() / "file";
  std::ofstream(not_a_folder) << "x";
  const std::string name = renewal_lock_name(server_.service.address());
  const struct {
    std::string name;
    bool ended;
    std::string runtime;
    std::string cache;
    std::optional<fs::path> lock;
  } cases[] = {
      {"runtime folder", true, runtime_.path(), (elsewhere.path() / "cache").string(),
       runtime_.path() / "velnor" / name},
      {"runtime folder unwritable: cache folder", true, (not_a_folder / "run").string(),
       (elsewhere.path() / "cache").string(), elsewhere.path() / "cache" / "velnor" / name},
      {"neither folder usable", true, (not_a_folder / "run").string(),
       (not_a_folder / "cache").string(), std::nullopt},
      {"no renewal", false, runtime_.path(), (elsewhere.path() / "cache").string(), std::nullopt},
  };
  int generation = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(runtime_.path() / "velnor");
    fs::remove_all(elsewhere.path() / "cache");
    const Saved before{"cid", "access-" + std::to_string(generation),
                       "refresh-" + std::to_string(generation),
                       c.ended ? seconds_now() - 10 : seconds_now() + 3600, "Acme"};
    ASSERT_TRUE(keychain_->store(server_.service.address(), saved_json(before)));
    velnor_.set_env("XDG_RUNTIME_DIR", c.runtime);
    velnor_.set_env("XDG_CACHE_HOME", c.cache);

    const auto result = velnor_.run({"tools"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, tools_listing);
    EXPECT_EQ(result.err, "");
    if (c.ended) ++generation;
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->refresh_token, "refresh-" + std::to_string(generation));

    const bool made_any =
        fs::exists(runtime_.path() / "velnor") || fs::exists(elsewhere.path() / "cache" / "velnor");
    if (!c.lock) {
      EXPECT_FALSE(made_any);
      continue;
    }
    ASSERT_TRUE(fs::exists(*c.lock));
    EXPECT_EQ(fs::status(*c.lock).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(c.lock->parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(c.lock->filename().string().find("127.0.0.1"), std::string::npos);
  }
}

// A sign-out made while a renewal is out stays a sign-out: logout does not wait for the lock, and
// the renewal, once answered, writes nothing over the sign-out.
TEST_F(ConcurrentRenewal, ASignOutDuringARenewalStays) {
  store_first_sign_in(true);
  std::promise<void> arrived;
  auto renewal_arrived = arrived.get_future();
  std::promise<void> signed_out;
  std::shared_future<void> after_sign_out = signed_out.get_future().share();
  server_.hold_first_renewal = [&] {
    arrived.set_value();
    after_sign_out.wait();
  };

  LiveProcess renewing({velnor_binary(), "tools"}, velnor_.environment());
  ASSERT_EQ(renewal_arrived.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(lock().held());
  const auto logout = velnor_.run({"logout"});
  EXPECT_EQ(logout.status, 0) << logout.err;
  EXPECT_FALSE(stored());
  signed_out.set_value();

  const auto result = renewing.finish(std::chrono::seconds(60));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, tools_listing);
  EXPECT_FALSE(stored());
}

// Figures, not a check: how many renewals reach the service when N commands start together on an
// ended sign-in, nothing held. Run with --gtest_also_run_disabled_tests.
TEST_F(ConcurrentRenewal, DISABLED_PrintsRenewalsForParallelCommands) {
  for (const int count : {2, 8, 32}) {
    RotatingService server;
    velnor_.set_env("VELNOR_SERVER", server.service.address());
    const auto entry = remove_at_end(server.service.address());
    const Saved before{"cid", "access-0", "refresh-1", seconds_now() - 10, "Acme"};
    ASSERT_TRUE(keychain_->store(server.service.address(), saved_json(before)));
    int succeeded = 0;
    for (const auto& result : run_together(count))
      succeeded += result.status == 0 ? 1 : 0;
    std::cout << count
              << " parallel commands: " << server.service.requests_to("/api/mcp/oauth/token").size()
              << " renewal(s), " << succeeded << " succeeded\n";
  }
}

}  // namespace
}  // namespace velnor::test_support
