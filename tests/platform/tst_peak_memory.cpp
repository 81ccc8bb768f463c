// The start-up figures' peak memory follows what the process really holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/peak_memory.h"

using talmir::platform::peakMemoryKiB;

TEST(PeakMemory, GrowsByWhatTheProcessTouches) {
  const std::uint64_t before = peakMemoryKiB();
  ASSERT_GT(before, 0U);
  // Touched, so that the pages are really held; read back so the writes stay.
  constexpr std::size_t kBytes = 64u << 20;
  const auto block = std::make_unique<char[]>(kBytes);
  std::memset(block.get(), 1, kBytes);
  ASSERT_EQ(block[kBytes - 1], 1);
  // Most of it at least: a peak already higher than now may absorb some.
  EXPECT_GE(peakMemoryKiB(), before + (kBytes / 1024) * 3 / 4);
}
