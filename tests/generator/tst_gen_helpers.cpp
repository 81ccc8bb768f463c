// The small pure pieces: reading numbers from field texts and the stream's
// pacing model.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tests/support/case_name.h"
#include "generator/int_text.h"
#include "generator/stream_pacer.h"

namespace talmir::generator {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;

struct ConversionCase {
  const char* name;
  const char* text;
  std::optional<std::int32_t> value;
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, StrictGivesTheNumberOrNothing) {
  EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

TEST_P(Conversion, LenientFallsBackOnlyForNoNumber) {
  // Both fallbacks tell a real zero from the fallback.
  for (const std::int32_t fallback : {0, -77}) {
    EXPECT_EQ(StrToIntDef(GetParam().text, fallback), GetParam().value.value_or(fallback));
  }
}

TEST_P(Conversion, ThrowingFormThrowsExactlyWhereThereIsNoNumber) {
  const ConversionCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(StrToIntOrThrow(c.text), *c.value);
  } else {
    EXPECT_THROW(StrToIntOrThrow(c.text), std::invalid_argument);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Conversion,
    testing::Values(
        ConversionCase{"FiveDigits", "01234", 1234}, ConversionCase{"Zeros", "00000", 0},
        ConversionCase{"OneDigit", "7", 7}, ConversionCase{"Highest", "65535", 65535},
        ConversionCase{"AboveHighest", "75535", 75535},
        ConversionCase{"MinusPadded", "-0005", -5}, ConversionCase{"LowestStep", "-9999", -9999},
        ConversionCase{"Plus", "+12", 12}, ConversionCase{"MinusZero", "-0", 0},
        ConversionCase{"Empty", "", std::nullopt},
        ConversionCase{"SignAlone", "-", std::nullopt},
        ConversionCase{"TrailingSpace", "0123 ", std::nullopt},
        ConversionCase{"InnerSpace", "12 34", std::nullopt},
        ConversionCase{"LeadingSpace", " 123", std::nullopt},
        ConversionCase{"Blank", "   ", std::nullopt},
        ConversionCase{"TwoSigns", "--5", std::nullopt},
        ConversionCase{"SignAfterDigits", "5-", std::nullopt},
        ConversionCase{"Letter", "12a", std::nullopt},
        ConversionCase{"Hex", "0x10", std::nullopt},
        ConversionCase{"Int32Max", "2147483647", 2147483647},
        ConversionCase{"Int32Min", "-2147483648", INT32_MIN},
        ConversionCase{"AboveInt32", "2147483648", std::nullopt},
        ConversionCase{"BelowInt32", "-2147483649", std::nullopt},
        ConversionCase{"ManyDigits", "99999999999999999999", std::nullopt},
        ConversionCase{"ManyLeadingZeros", "0000000000000000000042", 42}),
    talmir::testsupport::CaseName());

using Clock = StreamPacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct PaceCase {
  const char* name;
  std::uint32_t baud;
  int chunk;
};

const PaceCase kPaces[] = {
    {"Baud115200", 115200, 8}, {"Baud9600", 9600, 8}, {"Baud4800", 4800, 4},
    {"Baud300", 300, 1},       {"Baud1", 1, 1},       {"ZeroCountsAsOne", 0, 1},
};

class Pacer : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacer, ChunkSizeFollowsRate) {
  const StreamPacer pacer(GetParam().baud, Clock::now());
  EXPECT_EQ(pacer.ChunkFrames(), GetParam().chunk);
}

TEST_P(Pacer, FillsTwoChunksThenTopsUpOneAtItsDueTime) {
  const Clock::time_point t0{};
  StreamPacer pacer(GetParam().baud, t0);
  const int chunk = pacer.ChunkFrames();
  ASSERT_EQ(pacer.FramesDue(t0), 2 * chunk);
  pacer.Written(2 * chunk, t0);
  EXPECT_EQ(pacer.Queued(t0), 2 * chunk);
  EXPECT_EQ(pacer.FramesDue(t0), 0);
  const Clock::time_point due = pacer.NextDue();
  EXPECT_GT(due, t0);
  EXPECT_EQ(pacer.FramesDue(due - microseconds(1)), 0);
  EXPECT_EQ(pacer.FramesDue(due), chunk);
  pacer.Written(chunk, due);
  // The line stayed busy: the next due time is one chunk later.
  EXPECT_EQ(pacer.Queued(due), 2 * chunk);
  EXPECT_GT(pacer.NextDue(), due);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pacer, ::testing::ValuesIn(kPaces),
                         CaseName());

TEST(PacerModel, FrameTimeAt9600IsOneMillisecondAndABit) {
  const Clock::time_point t0{};
  StreamPacer pacer(9600, t0);
  pacer.Written(16, t0);
  // 16 frames of 10 bits at 9600: 16.667 ms.
  EXPECT_EQ(pacer.Queued(t0 + milliseconds(16)), 1);
  EXPECT_EQ(pacer.Queued(t0 + microseconds(16667)), 0);
}

TEST(PacerModel, LateWriteStartsAfreshFromItsOwnTime) {
  const Clock::time_point t0{};
  StreamPacer pacer(9600, t0);
  pacer.Written(16, t0);
  const Clock::time_point late = t0 + milliseconds(100);
  EXPECT_EQ(pacer.FramesDue(late), 16);
  pacer.Written(16, late);
  EXPECT_EQ(pacer.Queued(late), 16);
}

}  // namespace
}  // namespace talmir::generator
