// The pulse count and the timing read-out text.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "line/pulse_count.h"
#include "line/readout.h"
#include "tests/support/case_name.h"
#include "tests/support/readout_cases.h"

namespace talmir::line {
namespace {

using talmir::testsupport::PrintTo;
using talmir::testsupport::ReadoutCase;
using talmir::testsupport::kReadoutCases;

struct PulseCase {
  const char* name;
  std::uint8_t pattern;
  int pulses;
};

class Pulses : public testing::TestWithParam<PulseCase> {};

TEST_P(Pulses, CountsTheFallingEdgesOfOneFrame) {
  EXPECT_EQ(PulseCount(GetParam().pattern), GetParam().pulses);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Pulses,
    testing::Values(PulseCase{"Default55", 0x55, 5}, PulseCase{"AA", 0xAA, 4},
                    PulseCase{"Pairs33", 0x33, 3}, PulseCase{"LowNibble0F", 0x0F, 2},
                    PulseCase{"Bit0Only", 0x01, 2}, PulseCase{"None00", 0x00, 1},
                    PulseCase{"AllFF", 0xFF, 1}, PulseCase{"HighNibbleF0", 0xF0, 1},
                    PulseCase{"Bit7Only", 0x80, 1}, PulseCase{"Toggled54", 0x54, 4}),
    talmir::testsupport::CaseName());

// The line through idle, one frame and idle again, counted edge by edge.
int FallingEdgesOnTheLine(std::uint8_t pattern) {
  std::vector<int> line{1, 0};
  for (int k = 0; k < 8; ++k) line.push_back((pattern >> k) & 1);
  line.push_back(1);
  int edges = 0;
  for (std::size_t i = 1; i < line.size(); ++i) edges += line[i - 1] == 1 && line[i] == 0 ? 1 : 0;
  return edges;
}

TEST(Pulses, EveryPatternMatchesTheLineItDraws) {
  for (int pattern = 0; pattern < 256; ++pattern) {
    const auto p = static_cast<std::uint8_t>(pattern);
    ASSERT_EQ(PulseCount(p), FallingEdgesOnTheLine(p)) << "pattern " << pattern;
  }
}

class Readout : public testing::TestWithParam<ReadoutCase> {};

TEST_P(Readout, ShowsFrequencyAndPeriodRoundedHalfUp) {
  const ReadoutCase& c = GetParam();
  EXPECT_EQ(ReadoutText(c.divisor, c.pulses, c.separator), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Readout, testing::ValuesIn(kReadoutCases), talmir::testsupport::CaseName());

TEST(Readout, PutsTheGivenUnitTextsAfterTheNumbers) {
  EXPECT_EQ(ReadoutText(1, 5, ".", {" Hz / ", " ms"}), "57600.000 Hz / 0.087 ms");
  EXPECT_EQ(ReadoutText(4096, 1, ",", {"|", ""}), "2,813|355,556");
}

// numerator / denominator as decimal text by long division, rounded at the
// third decimal with halves up by carrying through the digits of the text.
std::string RoundedQuotient(std::uint64_t numerator, std::uint64_t denominator) {
  std::string digits = std::to_string(numerator / denominator);
  const std::size_t integerDigits = digits.size();
  std::uint64_t remainder = numerator % denominator;
  for (int i = 0; i < 4; ++i) {
    remainder *= 10;
    digits += static_cast<char>('0' + remainder / denominator);
    remainder %= denominator;
  }
  // The fourth decimal alone decides: 5 or more is at least one half.
  const bool up = digits.back() >= '5';
  digits.pop_back();
  if (up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      return digits.substr(0, integerDigits + 1) + "," + digits.substr(integerDigits + 1);
    }
    ++digits[i - 1];
  }
  return digits.substr(0, integerDigits) + "," + digits.substr(integerDigits);
}

TEST(Readout, EveryDivisorAndPulseCountIsExact) {
  int halves = 0;
  for (std::uint64_t divisor = 1; divisor <= 65535; ++divisor) {
    // divisor x 25 / 288 ms and 11520 x pulses / divisor Hz.
    const std::string period = RoundedQuotient(25 * divisor, 288);
    for (std::uint64_t pulses = 1; pulses <= 5; ++pulses) {
      const std::string frequency = RoundedQuotient(11520 * pulses, divisor);
      if ((11520 * pulses * 2000) % divisor == 0 && (11520 * pulses * 2000 / divisor) % 2 == 1) ++halves;
      const std::string expected = frequency + " Гц / " + period + " мс";
      ASSERT_EQ(ReadoutText(static_cast<int>(divisor), static_cast<int>(pulses), ","), expected)
          << "divisor " << divisor << ", pulses " << pulses;
    }
  }
  // The table holds the exact frequency halves that floating point trips on.
  EXPECT_EQ(halves, 20);
}

// A rate of the chip's own: rate / 10 x pulses Hz and 10 / rate s, long
// divided. The rates whose period falls on a half at the third decimal
// (20,000,000 / rate odd) round up there.
TEST(Readout, AtARateOfTheChipsOwnIsExactAndHalvesRoundUp) {
  const std::uint32_t halfPeriods[] = {256, 1280, 6400, 32000, 160000, 800000, 4000000};
  std::vector<std::uint32_t> rates(std::begin(halfPeriods), std::end(halfPeriods));
  for (std::uint32_t rate = 1; rate <= 100000; ++rate) rates.push_back(rate);
  for (const std::uint32_t rate : {75949U, 127660U, 2000000U, 3000000U, 12000000U, 50000000U}) rates.push_back(rate);
  for (const std::uint32_t half : halfPeriods) {
    ASSERT_TRUE(20000000 % half == 0 && (20000000 / half) % 2 == 1) << half << " puts the period on no half";
  }
  for (const std::uint32_t rate : rates) {
    const std::string period = RoundedQuotient(10000, rate);
    for (std::uint64_t pulses = 1; pulses <= 5; ++pulses) {
      const std::string expected = RoundedQuotient(rate * pulses, 10) + " Гц / " + period + " мс";
      ASSERT_EQ(ReadoutTextAtRate(rate, static_cast<int>(pulses), ","), expected)
          << "rate " << rate << ", pulses " << pulses;
    }
  }
  EXPECT_EQ(ReadoutTextAtRate(256, 1, ","), "25,600 Гц / 39,063 мс");
}

}  // namespace
}  // namespace talmir::line
