#include "json/json_arena.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace velnor {
namespace {

std::vector<std::uint64_t> numbers(std::size_t count, std::uint64_t from) {
  std::vector<std::uint64_t> run(count);
  std::iota(run.begin(), run.end(), from);
  return run;
}

// A run placed stays where it was placed, whole and unchanged, however many are placed after it:
// values point at their elements and members for the document's life.
TEST(JsonArena, PlacedRunsStayWholeWhereTheyWerePlaced) {
  Arena<std::uint64_t> arena;
  std::vector<std::pair<const std::uint64_t*, std::vector<std::uint64_t>>> placed;
  for (std::size_t i = 0; i < 3000; ++i) {
    auto run = numbers(i % 50 + 1, i * 1000);
    placed.emplace_back(arena.place(run.data(), run.size()), std::move(run));
  }
  for (const auto& [at, run] : placed)
    ASSERT_TRUE(std::equal(run.begin(), run.end(), at));
  EXPECT_EQ(arena.place(nullptr, 0), nullptr);
}

TEST(JsonArena, BlocksGrowAndALongRunGetsABlockOfItsOwn) {
  Arena<std::uint64_t> arena;
  const auto one = numbers(1, 0);
  const std::uint64_t* first = arena.place(one.data(), 1);
  // Short runs share the first block.
  EXPECT_EQ(arena.place(one.data(), 1), first + 1);
  EXPECT_EQ(arena.blocks(), 1U);
  // A run longer than a quarter of the next block gets one of its own, and the block the short
  // runs were placed in goes on being filled.
  const auto longer = numbers(1000, 0);
  EXPECT_TRUE(std::equal(longer.begin(), longer.end(), arena.place(longer.data(), longer.size())));
  EXPECT_EQ(arena.blocks(), 2U);
  EXPECT_EQ(arena.place(one.data(), 1), first + 2);
  arena.adopt(raw_storage<std::uint64_t>(4));
  EXPECT_EQ(arena.blocks(), 3U);
}

TEST(JsonArena, ResizedStorageKeepsItsValues) {
  RawStorage storage = raw_storage<std::uint64_t>(4);
  for (std::uint64_t i = 0; i < 4; ++i)
    values_in<std::uint64_t>(storage.get())[i] = i + 10;
  resize_storage<std::uint64_t>(storage, 1 << 20);
  resize_storage<std::uint64_t>(storage, 3);
  const auto* values = values_in<std::uint64_t>(storage.get());
  EXPECT_EQ(values[0], 10U);
  EXPECT_EQ(values[2], 12U);
}

}  // namespace
}  // namespace velnor
