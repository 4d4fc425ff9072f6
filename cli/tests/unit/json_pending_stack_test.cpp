#include "json/json_pending_stack.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace velnor {
namespace {

using Stack = PendingStack<std::uint64_t>;

void push_numbers(Stack& stack, std::uint64_t from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_TRUE(stack.push(from + i));
}

void expect_numbers(const std::uint64_t* run, std::uint64_t from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_EQ(run[i], from + i) << i;
}

// Runs short and long, closed with values below them or none, as arrays nested in one another
// close: each comes out whole, and what lay below it stays for the container still open.
TEST(JsonPendingStack, ClosedRunsComeOutWholeAndLeaveWhatLayBelow) {
  const std::size_t long_run = Stack::long_run;
  const struct {
    const char* name;
    std::size_t below;
    std::size_t run;
  } cases[] = {
      {"short run, nothing below", 0, 10},
      {"short run above others", 300, 10},
      {"long run, nothing below: adopted", 0, long_run * 2},
      {"long run above a few: adopted", 100, long_run},
      {"long run above many: copied", long_run, long_run},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stack stack(1 << 20);
    Arena<std::uint64_t> arena;
    push_numbers(stack, 1, c.below);
    push_numbers(stack, 1000000, c.run);
    const std::uint64_t* run = stack.move_to(arena, c.below);
    EXPECT_EQ(stack.size(), c.below);
    expect_numbers(run, 1000000, c.run);
    // The stack goes on: the values below are still there, and more can be pushed and closed.
    push_numbers(stack, 5000000, 3);
    expect_numbers(stack.move_to(arena, c.below), 5000000, 3);
    expect_numbers(stack.move_to(arena, 0), 1, c.below);
    EXPECT_EQ(stack.size(), 0U);
    expect_numbers(run, 1000000, c.run);  // and the first run has not moved
  }
}

TEST(JsonPendingStack, NeverHoldsMoreThanItsBound) {
  Stack stack(300);
  push_numbers(stack, 0, 300);
  EXPECT_FALSE(stack.push(1));
  EXPECT_EQ(stack.size(), 300U);
}

}  // namespace
}  // namespace velnor
