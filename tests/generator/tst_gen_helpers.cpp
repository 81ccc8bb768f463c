// The small pure pieces: reading numbers from field texts and the stream's
// pacing model.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "case_name.h"
#include "generator/int_text.h"
#include "generator/stream_pacer.h"

namespace talmir::generator {
namespace {

using gentest::CaseName;
using gentest::PrintTo;

struct IntCase {
  const char* name;
  const char* text;
  int value;  // IntOrDefault with fallback -7
};

const IntCase kInts[] = {
    {"Plain", "25", 25},           {"LeadingZeros", "00012", 12},   {"LeadingBlanks", "  9", 9},
    {"Negative", "-3", -3},        {"PlusSign", "+4", 4},           {"Empty", "", -7},
    {"Blank", "   ", -7},          {"TrailingText", "12a", -7},     {"TrailingBlank", "12 ", -7},
    {"OnlySign", "-", -7},         {"DoubleSign", "+-4", -7},       {"TooBig", "99999999999", -7},
    {"Largest", "2147483647", 2147483647},
};

class IntText : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntText, WholeTextOrFallback) {
  EXPECT_EQ(IntOrDefault(GetParam().text, -7), GetParam().value);
}

TEST_P(IntText, StrictFormThrowsWhereFallbackApplies) {
  const IntCase& c = GetParam();
  if (c.value == -7) {
    EXPECT_THROW(IntOrThrow(c.text), std::invalid_argument);
  } else {
    EXPECT_EQ(IntOrThrow(c.text), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IntText, ::testing::ValuesIn(kInts),
                         CaseName());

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

TEST(PacerModel, DriverQueueBehindModelDelaysNextWrite) {
  const Clock::time_point t0{};
  StreamPacer pacer(9600, t0);
  pacer.Written(16, t0);
  const Clock::time_point later = t0 + milliseconds(12);  // the model has 5 left
  ASSERT_EQ(pacer.FramesDue(later), 11);
  pacer.QueueReport(14, later);  // flow control held the line
  EXPECT_EQ(pacer.Queued(later), 14);
  EXPECT_EQ(pacer.FramesDue(later), 0);
}

TEST(PacerModel, DriverQueueShorterThanModelIsIgnored) {
  const Clock::time_point t0{};
  StreamPacer pacer(9600, t0);
  pacer.Written(16, t0);
  pacer.QueueReport(0, t0);  // a pseudo-terminal reports no queue
  EXPECT_EQ(pacer.Queued(t0), 16);
}

}  // namespace
}  // namespace talmir::generator
