#include <gtest/gtest.h>

#include <set>

#include "solver/wave_shape.h"

#include "tests/support/case_name.h"

namespace talmir::solver {
namespace {

struct ShapeCase {
  const char* name;
  std::uint8_t pattern;
  int pulses;
  int periodBits;  // 0: uneven
  int lowBits;
};

class WaveShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(WaveShapeTest, TracesTheLine) {
  const ShapeCase& c = GetParam();
  const WaveShape shape = ShapeOf(c.pattern);
  EXPECT_EQ(shape.pulses, c.pulses);
  EXPECT_EQ(shape.periodBits, c.periodBits);
  EXPECT_EQ(shape.lowBits, c.lowBits);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WaveShapeTest,
    ::testing::Values(ShapeCase{"Square0x55", 0x55, 5, 2, 5}, ShapeCase{"HalfFrame0xF0", 0xF0, 1, 10, 5},
                      ShapeCase{"StartBitAlone0xFF", 0xFF, 1, 10, 1}, ShapeCase{"NineLow0x00", 0x00, 1, 10, 9},
                      ShapeCase{"FiveBitsOneLow0xEF", 0xEF, 2, 5, 2}, ShapeCase{"FiveBitsFourLow0x08", 0x08, 2, 5, 8},
                      ShapeCase{"UnevenPair0x01", 0x01, 2, 0, 8}, ShapeCase{"Alternate0xAA", 0xAA, 4, 0, 5},
                      ShapeCase{"Threes0x33", 0x33, 3, 0, 5}, ShapeCase{"PeriodFiveTwoPulsesEach0xAD", 0xAD, 4, 0, 4}),
    testsupport::CaseName());

// The frame allows a clean wave at 2, 5 and 10 bits only: one at 50 %, four
// at 20..80 %, nine at 10..90 %.
TEST(WaveShapes, CleanOnesAreTheFramesDivisors) {
  std::multiset<int> periods;
  std::set<std::pair<int, int>> duties;
  for (const WaveShape& shape : AllShapes()) {
    if (!shape.clean()) continue;
    periods.insert(shape.periodBits);
    duties.insert({shape.periodBits, shape.lowBits});
    EXPECT_EQ(shape.pulses * shape.periodBits, 10) << int(shape.pattern);
  }
  EXPECT_EQ(periods.count(2), 1u);
  EXPECT_EQ(periods.count(5), 4u);
  EXPECT_EQ(periods.count(10), 9u);
  EXPECT_EQ(periods.size(), 14u);
  for (int low : {2, 4, 6, 8}) EXPECT_TRUE(duties.count({5, low})) << low;
  for (int low = 1; low <= 9; ++low) EXPECT_TRUE(duties.count({10, low})) << low;
}

// A stop bit held 6 bit-times (a CH34x at 3 Mbaud): the frame lasts 15, a
// wave of one pulse a frame stays clean at 15 bits, the shorter periods run
// through the stop bit and are uneven.
struct HeldCase {
  const char* name;
  std::uint8_t pattern;
  double stopBits;
  double periodBitTimes;  // 0: uneven
  double duty;
};

class HeldStopBit : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldStopBit, StretchesTheFrame) {
  const HeldCase& c = GetParam();
  const WaveShape shape = WithStopBits(ShapeOf(c.pattern), c.stopBits);
  EXPECT_EQ(shape.clean(), c.periodBitTimes != 0);
  if (shape.clean()) {
    EXPECT_DOUBLE_EQ(shape.periodBitTimes(), c.periodBitTimes);
  }
  EXPECT_DOUBLE_EQ(shape.frameBits(), 9 + c.stopBits);
  EXPECT_DOUBLE_EQ(shape.duty(), c.duty);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, HeldStopBit,
    ::testing::Values(HeldCase{"Square0x55At3Mbaud", 0x55, 6, 0, 5.0 / 15},
                      HeldCase{"HalfFrame0xF0At3Mbaud", 0xF0, 6, 15, 5.0 / 15},
                      HeldCase{"StartBitAlone0xFFAt1Mbaud", 0xFF, 2, 11, 1.0 / 11},
                      HeldCase{"FiveBits0xEFAt2Mbaud", 0xEF, 4, 0, 2.0 / 13},
                      HeldCase{"Square0x55OneStopBit", 0x55, 1, 2, 0.5}),
    testsupport::CaseName());

}  // namespace
}  // namespace talmir::solver
