// The line model on moments of its own choosing, so every expected frame time
// is exact: what the 8250 driver with a 16550A and a USB adapter put on the
// line, and when, after writes, purges, holds and rate changes.
#include "tests/support/sim_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>
#include "tests/support/case_name.h"

namespace talmir::testsupport {
namespace {

using talmir::testsupport::PrintTo;

using namespace std::chrono_literals;

// Rows print as their names in failure messages.


constexpr double k9600 = 1e10 / 9600;      // ns per 8N1 frame
constexpr double k115200 = 1e10 / 115200;  // 86805.55... ns: not a whole tick
const SimTime t0 = SimTime{} + 1000s;

SimTime at(double frames, double frameNs) {
  return t0 + std::chrono::round<SimClock::duration>(
                  std::chrono::duration<double, std::nano>(frames * frameNs));
}

double nsBetween(SimTime a, SimTime b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

std::vector<std::uint8_t> bytesOf(const Record& r) {
  std::vector<std::uint8_t> v;
  for (const Frame& f : r.frames) v.push_back(f.byte);
  return v;
}

std::size_t framesFrom(const Record& r, SimTime moment) {
  return static_cast<std::size_t>(std::count_if(
      r.frames.begin(), r.frames.end(), [moment](const Frame& f) { return f.start > moment; }));
}

Profile usb(std::uint32_t device = 256, SimClock::duration latency = {}) {
  return Profile::usbAdapter(device, latency);
}

struct Stream {
  std::string name;
  Profile profile;
  double frameNs;
  std::uint32_t count;
};

class BackToBack : public ::testing::TestWithParam<Stream> {};

TEST_P(BackToBack, FramesFollowEachOtherExactlyOneFrameTimeApart) {
  const Stream& c = GetParam();
  SimLine line(c.profile, t0, std::chrono::duration<double, std::nano>(c.frameNs));
  const auto data = pattern(c.count);
  ASSERT_EQ(line.accept(t0, data.data(), c.count), c.count);
  const Record r = line.take(at(c.count + 100.0, c.frameNs) + 1s);

  ASSERT_EQ(r.frames.size(), c.count);
  EXPECT_EQ(bytesOf(r), data);
  EXPECT_EQ(r.frames.front().start, t0 + c.profile.latency);
  for (std::size_t k = 0; k < r.frames.size(); ++k)
    ASSERT_NEAR(nsBetween(r.frames.front().start, r.frames[k].start), static_cast<double>(k) * c.frameNs, 0.5) << k;
  EXPECT_TRUE(r.idle.empty());
  ASSERT_TRUE(r.idleSince.has_value());
  EXPECT_NEAR(nsBetween(r.frames.front().start, *r.idleSince), c.count * c.frameNs, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BackToBack,
    ::testing::Values(
        Stream{"Uart16550_100", Profile::uart16550(), k115200, 100},
        // The most one write hands over at once: the buffer and one FIFO load.
        Stream{"Uart16550_4111", Profile::uart16550(), k115200, 4111},
        Stream{"Uart16550_9600", Profile::uart16550(), k9600, 40},
        Stream{"Usb_1000", usb(), k115200, 1000},
        Stream{"UsbDevice128_1000", usb(128), k115200, 1000},
        Stream{"UsbLatency1ms_1000", usb(256, 1ms), k115200, 1000}),
    talmir::testsupport::CaseName());

struct Drain {
  std::string name;
  Profile profile;
  std::uint32_t count;
  std::uint32_t firstQueue;  // what the driver counts right after the write
  std::uint32_t step;        // what leaves it at once
  std::uint32_t firstDrop;   // the frame whose start makes the first room
};

class QueueDrain : public ::testing::TestWithParam<Drain> {};

TEST_P(QueueDrain, TheDriverCountDropsInWholeBatches) {
  const Drain& c = GetParam();
  SimLine line(c.profile, t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(c.count);
  ASSERT_EQ(line.accept(t0, data.data(), c.count), c.count);
  ASSERT_EQ(line.outQueue(), c.firstQueue);

  std::uint32_t last = c.firstQueue;
  std::uint32_t fullDrops = 0;
  for (std::uint32_t k = 0; k < c.count; ++k) {
    line.advance(at(k + 0.5, k9600));
    const std::uint32_t q = line.outQueue();
    if (q == last) continue;
    ASSERT_EQ(q, last - std::min(last, c.step)) << "frame " << k;
    // A short last batch may go sooner: a small transfer finds room earlier.
    if (last - q == c.step) {
      EXPECT_EQ(k, c.firstDrop + fullDrops * c.step);
      ++fullDrops;
    }
    last = q;
  }
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(fullDrops, c.firstQueue / c.step);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QueueDrain,
    ::testing::Values(
        // 16 go to the FIFO at once, the shift register takes the first; the
        // FIFO empties as the 16th frame starts, and the driver loads 16 more.
        Drain{"Uart16550", Profile::uart16550(), 200, 184, 16, 15},
        // Four transfers fill the device, a fifth waits on the bus for room
        // for all its 64 bytes.
        Drain{"Usb", usb(), 1000, 744, 64, 63},
        Drain{"UsbDevice128", usb(128), 1000, 872, 64, 63}),
    talmir::testsupport::CaseName());

struct Purge {
  std::string name;
  Profile profile;
  double atFrames;         // the purge comes this far into a long stream
  std::size_t framesLeft;  // frames that start after it
  std::uint32_t queueAfter;  // a transfer on the bus is still counted
};

class PurgeReach : public ::testing::TestWithParam<Purge> {};

TEST_P(PurgeReach, WhatTheHardwareHoldsStillGoesOut) {
  const Purge& c = GetParam();
  SimLine line(c.profile, t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(2000);
  ASSERT_EQ(line.accept(t0, data.data(), 2000), 2000u);
  const SimTime moment = at(c.atFrames, k9600);
  line.clear(moment);
  EXPECT_EQ(line.outQueue(), c.queueAfter);
  EXPECT_FALSE(line.txEmpty());

  const Record r = line.take(at(3000, k9600));
  EXPECT_EQ(framesFrom(r, moment), c.framesLeft);
  const std::vector<std::uint8_t> prefix(data.begin(),
                                         data.begin() + static_cast<long>(r.frames.size()));
  EXPECT_EQ(bytesOf(r), prefix);
  EXPECT_TRUE(line.txEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PurgeReach,
    ::testing::Values(
        Purge{"Uart16550_RightAfterTheWrite", Profile::uart16550(), 0.5, 15, 0},
        Purge{"Uart16550_LastByteInTheFifo", Profile::uart16550(), 14.5, 1, 0},
        // The 16th frame has just started and the FIFO was loaded again: 16
        // more after the purge, 17 with the one in the shift register.
        Purge{"Uart16550_FifoJustLoaded", Profile::uart16550(), 15.5, 16, 0},
        // The device's buffer and the transfer waiting on the bus.
        Purge{"Usb_DeviceLowest", usb(), 62.5, 257, 64},
        Purge{"Usb_DeviceFull", usb(), 63.5, 320, 64},
        Purge{"UsbDevice128_DeviceFull", usb(128), 63.5, 192, 64}),
    talmir::testsupport::CaseName());

struct Hold {
  std::string name;
  Profile profile;
  double idleAtFrames;  // the line stops after the hold at 20.5 frames
  std::uint32_t queueHeld;
  bool txEmptyHeld;
};

class HoldLine : public ::testing::TestWithParam<Hold> {};

TEST_P(HoldLine, AHeldLineStopsAndGoesOnWhenReleased) {
  const Hold& c = GetParam();
  SimLine line(c.profile, t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(200);
  ASSERT_EQ(line.accept(t0, data.data(), 200), 200u);
  line.hold(at(20.5, k9600), true);
  line.advance(at(100, k9600));
  EXPECT_NEAR(nsBetween(at(c.idleAtFrames, k9600), line.idleAt()), 0, 0.5);
  EXPECT_EQ(line.outQueue(), c.queueHeld);
  EXPECT_EQ(line.txEmpty(), c.txEmptyHeld);
  EXPECT_EQ(line.txEmptyAt(), c.txEmptyHeld ? at(100, k9600) : SimTime::max());

  line.hold(at(100, k9600), false);
  const Record r = line.take(at(400, k9600));
  EXPECT_EQ(bytesOf(r), data);
  ASSERT_EQ(r.idle.size(), 1u);
  EXPECT_NEAR(nsBetween(at(c.idleAtFrames, k9600), r.idle[0].from), 0, 0.5);
  EXPECT_EQ(r.idle[0].to, at(100, k9600));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HoldLine,
    ::testing::Values(
        // No flow control in the chip: the FIFO loaded at frame 16 drains.
        Hold{"Uart16550", Profile::uart16550(), 32, 168, false},
        // The chip stops after the frame on the line; the driver has handed
        // everything over and cannot tell.
        Hold{"Usb", usb(), 21, 0, true}),
    talmir::testsupport::CaseName());

struct CharCase {
  std::string name;
  Profile profile;
  std::uint32_t count;
  std::size_t index;            // where the byte lands among the frames
  double waitingUntil;          // the frame whose start takes it from the driver
};

class TransmitChar : public ::testing::TestWithParam<CharCase> {};

TEST_P(TransmitChar, TheByteGoesAheadOfTheBufferAtTheNextLoad) {
  const CharCase& c = GetParam();
  SimLine line(c.profile, t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(c.count);
  ASSERT_EQ(line.accept(t0, data.data(), c.count), c.count);
  const std::uint32_t queued = line.outQueue();
  ASSERT_TRUE(line.putChar(at(5.5, k9600), 0xAA));
  EXPECT_FALSE(line.putChar(at(5.5, k9600), 0xBB));
  EXPECT_EQ(line.outQueue(), queued);
  line.advance(at(c.waitingUntil - 0.5, k9600));
  EXPECT_TRUE(line.charWaiting());
  EXPECT_FALSE(line.txEmpty());
  line.advance(at(c.waitingUntil + 0.5, k9600));
  EXPECT_FALSE(line.charWaiting());

  auto expected = data;
  expected.insert(expected.begin() + static_cast<long>(c.index), 0xAA);
  EXPECT_EQ(bytesOf(line.take(at(2000, k9600))), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TransmitChar,
    ::testing::Values(
        // Loaded alone when the FIFO empties at frame 15, sent after it.
        CharCase{"Uart16550", Profile::uart16550(), 100, 16, 15},
        // Ahead of the host's fifo, behind the device's buffer and the
        // transfer on the bus; it leaves with the next transfer.
        CharCase{"Usb", usb(), 1000, 320, 63}),
    talmir::testsupport::CaseName());

TEST(TransmitCharHeld, WaitsOnAHeldUartAndGoesFirst) {
  SimLine line(Profile::uart16550(), t0, std::chrono::duration<double, std::nano>(k9600));
  line.hold(t0, true);
  const auto data = pattern(50);
  ASSERT_EQ(line.accept(t0, data.data(), 50), 50u);
  ASSERT_TRUE(line.putChar(t0, 0xAA));
  line.advance(at(10, k9600));
  EXPECT_TRUE(line.charWaiting());
  line.hold(at(10, k9600), false);
  auto expected = data;
  expected.insert(expected.begin(), 0xAA);
  EXPECT_EQ(bytesOf(line.take(at(100, k9600))), expected);
}

TEST(TransmitCharHeld, ClearDropsTheWaitingByte) {
  SimLine line(Profile::uart16550(), t0, std::chrono::duration<double, std::nano>(k9600));
  line.hold(t0, true);
  ASSERT_TRUE(line.putChar(t0, 0xAA));
  line.clear(at(1, k9600));
  EXPECT_FALSE(line.charWaiting());
  EXPECT_TRUE(line.txEmpty());
  line.hold(at(2, k9600), false);
  EXPECT_TRUE(line.take(at(10, k9600)).frames.empty());
}

struct Wake {
  std::string name;
  Profile profile;
  std::uint32_t accepted;  // of a write of 5000 to an idle line
  double wakeAtFrame;      // the driver counts fewer than 256 from this frame's start
  std::uint32_t queueAtWake;
};

class WriteWake : public ::testing::TestWithParam<Wake> {};

TEST_P(WriteWake, AFullDriverTakesMoreOnlyBelowTheWakeUpMark) {
  const Wake& c = GetParam();
  SimLine line(c.profile, t0, std::chrono::duration<double, std::nano>(k115200));
  const auto data = pattern(5000);
  ASSERT_EQ(line.accept(t0, data.data(), 5000), c.accepted);
  EXPECT_EQ(line.room(), 0u);
  const SimTime wake = line.writableAt(256);
  EXPECT_NEAR(nsBetween(at(c.wakeAtFrame, k115200), wake), 0, 0.5);
  line.advance(wake - 1ns);
  EXPECT_GE(line.outQueue(), 256u);
  line.advance(wake);
  EXPECT_EQ(line.outQueue(), c.queueAtWake);
  EXPECT_GT(line.room(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WriteWake,
    ::testing::Values(
        // 4095 in the buffer, 16 in the FIFO: 240 loads later 255 are left.
        Wake{"Uart16550", Profile::uart16550(), 4111, 3839, 255},
        // 4096 in the host, 64 on the bus, 256 in the device: the count is
        // host + bus, and it takes 62 transfers to get below 256.
        Wake{"Usb", usb(), 4416, 3967, 192}),
    talmir::testsupport::CaseName());

TEST(WriteWakeHeld, AHeldUartNeverMakesRoom) {
  SimLine line(Profile::uart16550(), t0, std::chrono::duration<double, std::nano>(k115200));
  line.hold(t0, true);
  const auto data = pattern(5000);
  EXPECT_EQ(line.accept(t0, data.data(), 5000), 4095u);
  EXPECT_EQ(line.writableAt(256), SimTime::max());
}

struct Empty {
  std::string name;
  Profile profile;
  std::uint32_t count;
  double txEmptyFrames;
  double idleFrames;
};

class TxEmpty : public ::testing::TestWithParam<Empty> {};

TEST_P(TxEmpty, PredictedMomentsMatchTheLine) {
  const Empty& c = GetParam();
  SimLine line(c.profile, t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(c.count);
  ASSERT_EQ(line.accept(t0, data.data(), c.count), c.count);
  EXPECT_EQ(line.txEmpty(), c.txEmptyFrames == 0);
  const SimTime empty = line.txEmptyAt();
  const SimTime idle = line.idleAt();
  EXPECT_NEAR(nsBetween(at(c.txEmptyFrames, k9600), empty), 0, 0.5);
  EXPECT_NEAR(nsBetween(at(c.idleFrames, k9600), idle), 0, 0.5);
  line.advance(empty);
  EXPECT_TRUE(line.txEmpty());
  const Record r = line.take(idle);
  EXPECT_EQ(r.frames.size(), c.count);
  EXPECT_EQ(r.idleSince, idle);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TxEmpty,
    ::testing::Values(
        Empty{"Uart16550", Profile::uart16550(), 100, 100, 100},
        // The last transfer, 40 bytes, lands once the device has room for it.
        Empty{"Usb", usb(), 1000, 743, 1000},
        Empty{"UsbAllInTheDevice", usb(), 100, 0, 100}),
    talmir::testsupport::CaseName());

TEST(BusLatency, StarvesALineFasterThanTheTransfers) {
  constexpr double frameNs = 10'000;
  SimLine line(usb(256, 5ms), t0, std::chrono::duration<double, std::nano>(frameNs));
  const auto data = pattern(256);
  ASSERT_EQ(line.accept(t0, data.data(), 256), 256u);
  const Record r = line.take(t0 + 1s);
  ASSERT_EQ(r.frames.size(), 256u);
  ASSERT_EQ(r.idle.size(), 3u);
  for (std::size_t burst = 0; burst < 4; ++burst) {
    const SimTime lands = t0 + static_cast<int>(burst + 1) * 5ms;
    EXPECT_EQ(r.frames[burst * 64].start, lands) << burst;
    if (burst == 3) break;
    EXPECT_NEAR(nsBetween(lands, r.idle[burst].from), 64 * frameNs, 0.5) << burst;
    EXPECT_EQ(r.idle[burst].to, lands + 5ms) << burst;
  }
}

TEST(RateChange, TakesEffectFromTheNextFrame) {
  SimLine line(Profile::uart16550(), t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(40);
  ASSERT_EQ(line.accept(t0, data.data(), 40), 40u);
  line.setFrameTime(at(10.5, k9600), std::chrono::duration<double, std::nano>(k115200));
  const Record r = line.take(t0 + 1s);
  ASSERT_EQ(r.frames.size(), 40u);
  EXPECT_TRUE(r.idle.empty());
  for (int k = 0; k <= 11; ++k) {
    EXPECT_NEAR(nsBetween(t0, r.frames[static_cast<std::size_t>(k)].start), k * k9600, 0.5) << k;
  }
  for (int k = 12; k < 40; ++k) {
    EXPECT_NEAR(nsBetween(r.frames[11].start, r.frames[static_cast<std::size_t>(k)].start),
                (k - 11) * k115200, 0.5)
        << k;
  }
}

TEST(Record, IdleStretchesShowOnceClosedAndTakesDoNotRepeat) {
  SimLine line(Profile::uart16550(), t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(10);
  ASSERT_EQ(line.accept(t0, data.data(), 10), 10u);
  Record first = line.take(at(15, k9600));
  EXPECT_EQ(first.frames.size(), 10u);
  EXPECT_TRUE(first.idle.empty());
  EXPECT_EQ(first.idleSince, at(10, k9600));

  ASSERT_EQ(line.accept(at(20, k9600), data.data(), 10), 10u);
  const Record second = line.take(at(24.5, k9600));
  ASSERT_EQ(second.frames.size(), 5u);
  EXPECT_EQ(second.frames.front().start, at(20, k9600));
  ASSERT_EQ(second.idle.size(), 1u);
  EXPECT_EQ(second.idle[0].from, at(10, k9600));
  EXPECT_EQ(second.idle[0].to, at(20, k9600));
  EXPECT_FALSE(second.idleSince.has_value());
}

TEST(Drop, LosesEverythingNotOnTheLine) {
  SimLine line(Profile::uart16550(), t0, std::chrono::duration<double, std::nano>(k9600));
  const auto data = pattern(200);
  ASSERT_EQ(line.accept(t0, data.data(), 200), 200u);
  line.drop(at(5.5, k9600));
  EXPECT_EQ(line.outQueue(), 0u);
  EXPECT_EQ(line.idleAt(), at(6, k9600));
  EXPECT_EQ(line.take(t0 + 1s).frames.size(), 6u);
  EXPECT_TRUE(line.txEmpty());
}

TEST(ProfileCheck, RefusesNumbersTheModelCannotRun) {
  EXPECT_TRUE(Profile::uart16550().workable());
  EXPECT_TRUE(usb(128, 1ms).workable());
  EXPECT_FALSE(usb(32).workable());  // a transfer would never fit the device
  Profile p = Profile::uart16550();
  p.rateFactor = 0;
  EXPECT_FALSE(p.workable());
  p = Profile::uart16550();
  p.queueSize = 0;
  EXPECT_FALSE(p.workable());
}

}  // namespace
}  // namespace talmir::testsupport
