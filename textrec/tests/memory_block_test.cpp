// SPDX-License-Identifier: MIT
// Memory blocks: content kept across every kind of resize, a refusal that leaves the
// block as it was, and moves.
#include "textrec/memory_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

using textrec::memory_block;

constexpr std::size_t mb = std::size_t{1} << 20;

// A byte that differs from its neighbours and from one round to the next.
unsigned char pattern(std::size_t i, unsigned round) {
  return static_cast<unsigned char>((i * 131 + i / 4093 + round * 29) & 0xff);
}

void fill(const memory_block& block, unsigned round) {
  auto* const bytes = static_cast<unsigned char*>(block.data());
  for (std::size_t i = 0; i < block.size(); ++i) bytes[i] = pattern(i, round);
}

// The first `count` bytes are those of `round`; the index of the first that is not, or
// `count`.
std::size_t kept_to(const memory_block& block, std::size_t count, unsigned round) {
  const auto* const bytes = static_cast<const unsigned char*>(block.data());
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != pattern(i, round)) return i;
  }
  return count;
}

TEST(MemoryBlock, EveryResizeKeepsTheContentBothLengthsHold) {
  // From the C allocator to a mapping and back, within one mapped length and across
  // them, up and down, and to nothing.
  const std::size_t steps[] = {100,        1000, 3 * mb,          5 * mb,     4 * mb + 1, 9 * mb, 2 * mb,
                               2 * mb - 1, mb,   64 * mb + 12345, 6 * mb + 7, 100,        0};
  memory_block block;
  EXPECT_EQ(block.size(), 0U);
  EXPECT_EQ(block.data(), nullptr);
  unsigned round = 0;
  for (const std::size_t bytes : steps) {
    SCOPED_TRACE(std::to_string(block.size()) + " to " + std::to_string(bytes) + " bytes");
    const std::size_t before = block.size();
    ASSERT_TRUE(block.resize(bytes));
    EXPECT_EQ(block.size(), bytes);
    EXPECT_EQ(block.data() == nullptr, bytes == 0);
    const std::size_t both = std::min(before, bytes);
    EXPECT_EQ(kept_to(block, both, round), both);
    fill(block, ++round);
  }
}

TEST(MemoryBlock, ARefusalLeavesTheBlockAsItWas) {
  for (const std::size_t held : {std::size_t{4096}, 3 * mb}) {
    SCOPED_TRACE(held);
    memory_block block;
    ASSERT_TRUE(block.resize(held));
    fill(block, 1);
    void* const where = block.data();
    EXPECT_FALSE(block.resize(std::numeric_limits<std::size_t>::max() / 2));
    EXPECT_EQ(block.data(), where);
    EXPECT_EQ(block.size(), held);
    EXPECT_EQ(kept_to(block, held, 1), held);
  }
}

TEST(MemoryBlock, AMoveTakesTheMemoryAndLeavesNone) {
  for (const std::size_t held : {std::size_t{4096}, 3 * mb}) {
    SCOPED_TRACE(held);
    memory_block first;
    ASSERT_TRUE(first.resize(held));
    fill(first, 1);
    memory_block second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(first.size(), 0U);
    EXPECT_EQ(kept_to(second, held, 1), held);
    memory_block third;
    ASSERT_TRUE(third.resize(mb));
    third = std::move(second);
    EXPECT_EQ(second.size(), 0U);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(third.size(), held);
    EXPECT_EQ(kept_to(third, held, 1), held);
    ASSERT_TRUE(first.resize(100));  // a moved-from block is an empty one, to use again
    fill(first, 2);
    EXPECT_EQ(kept_to(first, 100, 2), 100U);
  }
}

}  // namespace
