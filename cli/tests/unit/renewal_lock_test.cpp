/*
 * Checks the lock that lets one holder at a time renew the sign-in for a server address.
 * take_renewal_lock looks for a "velnor" folder under the runtime folder, then the cache folder,
 * and returns an object that keeps the lock until it is destroyed; failing to get it shows as
 * held() being false. Temporary folders passed through a MapEnvironment stand in for the real
 * ones.
 */
#include "system/renewal_lock.hpp"
#include "support/run_velnor.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace velnor {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

constexpr std::string_view server = "https://velnor.example";

TEST(RenewalLock, OneHolderAtATimeAndFreeAgainOnceLetGo) {
  TempDir runtime;
  const MapEnvironment env({{"XDG_RUNTIME_DIR", runtime.path().string()}});
  {
    // The lock lasts as long as this named object, so the block around it decides when it is let
    // go.
    const RenewalLock first = take_renewal_lock(env, server, std::chrono::milliseconds(0));
    ASSERT_TRUE(first.held());
    // The second taker gives up after its 50 ms wait, even though both are in the same process.
    EXPECT_FALSE(take_renewal_lock(env, server, std::chrono::milliseconds(50)).held());
    // Another address has a lock of its own.
    EXPECT_TRUE(
        take_renewal_lock(env, "https://other.example", std::chrono::milliseconds(0)).held());
  }
  EXPECT_TRUE(take_renewal_lock(env, server, std::chrono::milliseconds(0)).held());
}

// A runtime folder whose "velnor" folder someone else could have placed or could write into is
// passed over for the cache folder; with no other place there is no lock, and no failure.
TEST(RenewalLock, AFolderOthersCouldWriteIsNotTrusted) {
  const struct {
    const char* name;
    void (*spoil)(const fs::path& folder, const fs::path& elsewhere);
  } cases[] = {
      {"group-writable",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         // Permissions are set in a step of their own because the process's umask could strip the
         // write bits when the folder is created.
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write);
       }},
      {"world-writable",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         fs::permissions(folder,
                         fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec);
       }},
      {"world-writable with the sticky bit, as /tmp is",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         // The sticky bit stops others from removing files they do not own, but not from adding
         // their own.
         fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
       }},
      {"a link to another folder",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere / "target");
         // The target is the owner's alone, so the link itself is the only ground for passing it
         // over.
         fs::permissions(elsewhere / "target", fs::perms::owner_all);
         fs::create_directory_symlink(elsewhere / "target", folder);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir runtime;
    TempDir cache;
    TempDir elsewhere;
    c.spoil(runtime.path() / "velnor", elsewhere.path());
    const MapEnvironment runtime_only({{"XDG_RUNTIME_DIR", runtime.path().string()}});
    // No cache folder is set here, so a refused runtime folder leaves nowhere to put the lock.
    EXPECT_FALSE(take_renewal_lock(runtime_only, server, std::chrono::milliseconds(0)).held());

    const MapEnvironment with_cache(
        {{"XDG_RUNTIME_DIR", runtime.path().string()}, {"XDG_CACHE_HOME", cache.path().string()}});
    EXPECT_TRUE(take_renewal_lock(with_cache, server, std::chrono::milliseconds(0)).held());
    // The lock taken above was a temporary and is already let go, so its file outlives it.
    EXPECT_TRUE(fs::exists(cache.path() / "velnor" / renewal_lock_name(server)));
    // This matters for the link case: no lock file may be made through the link.
    EXPECT_FALSE(fs::exists(elsewhere.path() / "target" / renewal_lock_name(server)));
  }
}

TEST(RenewalLock, NameHidesTheAddressAndTellsAddressesApart) {
  const std::string name = renewal_lock_name(server);
  // The prefix has 15 characters, so the whole name has 31.
  EXPECT_EQ(name.size(), std::string_view("velnor-renewal-").size() + 16);
  EXPECT_EQ(name.find("example"), std::string::npos);
  // A different port alone is enough for a separate lock.
  EXPECT_NE(name, renewal_lock_name("https://velnor.example:444"));
}

}  // namespace
}  // namespace velnor
