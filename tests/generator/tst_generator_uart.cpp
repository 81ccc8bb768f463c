// The worker on the simulated 16550A UART and USB adapter, driven as a user
// drives it. What only a real port shows decides these: a queue the driver
// counts, a FIFO (or an adapter's buffer) that no purge reaches, a line that
// runs a little off its nominal rate, a transmitter that is empty only once
// the last frame has left.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/case_name.h"
#include "generator/gen_state.h"
#include "platform/port_api.h"
#include "tests/support/sim_uart.h"
#include "tests/support/user_path.h"

namespace talmir::gentest {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;
using std::chrono::milliseconds;
using testsupport::Profile;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFifo = 16;

class SimulatedLine : public ::testing::Test {
 protected:
  explicit SimulatedLine(const Profile& profile = Profile::uart16550()) { sim.addPort("COM3", profile); }

  // Frames that started at `from` or later.
  static std::ptrdiff_t FramesFrom(const testsupport::Record& record, Clock::time_point from, int byte = -1) {
    return std::count_if(record.frames.begin(), record.frames.end(), [&](const testsupport::Frame& f) {
      return f.start >= from && (byte < 0 || f.byte == byte);
    });
  }
  void AwaitQuiet() { std::this_thread::sleep_until(sim.lineBusyUntil("COM3") + milliseconds(20)); }

  testsupport::SimUart sim;
  UserPath user{&sim};
};

struct DriftCase {
  const char* name;
  double factor;
};

class Drift : public SimulatedLine, public ::testing::WithParamInterface<DriftCase> {};

// The queue's level comes from the driver at every top-up, so a line off its
// nominal rate cannot drift the stream into a gap.
TEST_P(Drift, StreamStaysUnbroken) {
  ASSERT_TRUE(sim.setRateFactor("COM3", GetParam().factor));
  user.SetDivisor("00001");
  user.control->ContGenBtnClick();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  user.control->StopGenBtnClick();
  AwaitQuiet();
  const testsupport::Record record = sim.take("COM3");
  // 3 s at 115200 is over 30000 frames; a tenth of it shows the stream ran.
  EXPECT_GT(record.frames.size(), 3000u);
  // The one idle stretch is the one after Stop, which no frame has ended.
  EXPECT_TRUE(record.idle.empty()) << record.idle.size() << " gaps";
  EXPECT_TRUE(user.window.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Drift,
                         ::testing::Values(DriftCase{"LineThreePercentFast", 1.03},
                                           DriftCase{"LineThreePercentSlow", 0.97}),
                         CaseName());

TEST_F(SimulatedLine, CellClickReachesTheLineWithinTheFifo) {
  user.SetDivisor("00001");
  user.control->ContGenBtnClick();
  std::this_thread::sleep_for(milliseconds(100));
  for (int click = 0; click < 4; ++click) {
    const std::uint8_t old = generator::Pattern.load();
    user.ClickBit0();
    const Clock::time_point handled = Clock::now();
    std::this_thread::sleep_for(milliseconds(50));
    const testsupport::Record record = sim.take("COM3");
    // The purge left the FIFO; everything after it is the new pattern.
    EXPECT_LE(FramesFrom(record, handled, old), static_cast<long>(kFifo)) << "click " << click;
    EXPECT_GT(FramesFrom(record, handled, generator::Pattern.load()), 100) << "click " << click;
  }
  user.control->StopGenBtnClick();
}

TEST_F(SimulatedLine, SeriesHandsOverOnlyOnceItsLastFrameHasLeft) {
  user.SetDivisor("00012");  // 9600: 100 frames take 104 ms
  user.window.series = "100";
  user.control->SeriesGenBtnClick();
  ASSERT_TRUE(user.queue.pumpUntil([] { return generator::GenMode.load() == generator::gmIdle; }));
  const Clock::time_point stopped = Clock::now();
  const testsupport::Record record = sim.take("COM3");
  ASSERT_EQ(record.frames.size(), 100u);
  const auto frameTime = std::chrono::nanoseconds(10'000'000'000LL / 9600);
  EXPECT_LE(record.frames.back().start + frameTime, stopped);
  EXPECT_EQ(user.seriesDone, 1);
}

Profile ch341() {
  Profile p = Profile::usbAdapter();
  p.identity.driver = "ch341-uart";
  return p;
}

struct StopCase {
  const char* name;
  Profile profile;
  std::size_t reach;  // what the port still holds beyond a purge's reach
};

class StopOn : public SimulatedLine, public ::testing::WithParamInterface<StopCase> {
 protected:
  StopOn() : SimulatedLine(GetParam().profile) {}
};

TEST_P(StopOn, LeavesOnlyWhatNoPurgeReaches) {
  user.SetDivisor("00001");
  user.control->ContGenBtnClick();
  std::this_thread::sleep_for(milliseconds(300));
  user.control->StopGenBtnClick();
  const Clock::time_point stopped = Clock::now();
  AwaitQuiet();
  const testsupport::Record record = sim.take("COM3");
  EXPECT_GT(record.frames.size(), 1000u);
  EXPECT_LE(FramesFrom(record, stopped), static_cast<long>(GetParam().reach));
}

INSTANTIATE_TEST_SUITE_P(Cases, StopOn,
                         ::testing::Values(StopCase{"Uart16550", Profile::uart16550(), kFifo},
                                           // Its chip emptied by the reset of the open once more.
                                           StopCase{"UsbAdapter", Profile::usbAdapter(), 0},
                                           // No request empties a CH34x: its buffer, and the
                                           // transfer on its way.
                                           StopCase{"UsbAdapterCh341", ch341(), 256 + 64}),
                         CaseName());

struct LineCase {
  const char* name;
  Profile profile;
};

class RowOn : public SimulatedLine, public ::testing::WithParamInterface<LineCase> {
 protected:
  RowOn() : SimulatedLine(GetParam().profile) {}
};

// A row of the frequency dialog puts its pattern and its rate on a running
// stream in one step: the line carries the old wave, then the new one at its
// rate, and never a frame of a pattern between the two (0x55 and 0x0F differ
// in four bits: one toggle at a time would pass 0x57, 0x5F and 0x4F). What
// the port held beyond a purge's reach is of the old pattern. The window
// takes its time to draw each cell, as a real one does: longer than a frame,
// so that a pattern on its way would reach the line.
TEST_P(RowOn, TakesTheStreamStraightFromTheOldWaveToTheNew) {
  constexpr std::uint8_t kOld = 0x55;
  constexpr std::uint8_t kNew = 0x0F;
  user.setCellDrawTime(std::chrono::microseconds(500));
  user.SetDivisor("00001");
  ASSERT_EQ(generator::Pattern.load(), kOld);
  user.control->ContGenBtnClick();
  std::this_thread::sleep_for(milliseconds(100));
  user.ApplySetting(kNew, platform::PortRate::OfDivisor(2));  // 57600 baud
  std::this_thread::sleep_for(milliseconds(100));
  user.control->StopGenBtnClick();
  AwaitQuiet();
  const testsupport::Record record = sim.take("COM3");
  ASSERT_TRUE(user.window.errors.empty());
  const auto isOld = [&](const testsupport::Frame& f) { return f.byte == kOld; };
  const auto firstNew = std::find_if_not(record.frames.begin(), record.frames.end(), isOld);
  ASSERT_NE(firstNew, record.frames.end()) << "the new wave never reached the line";
  // 100 ms at 115200 is over 1100 frames, at 57600 over 570.
  EXPECT_GT(firstNew - record.frames.begin(), 500);
  EXPECT_GT(record.frames.end() - firstNew, 250);
  const auto stranger = std::find_if(firstNew, record.frames.end(),
                                     [&](const testsupport::Frame& f) { return f.byte != kNew; });
  EXPECT_TRUE(stranger == record.frames.end())
      << "frame " << (stranger - record.frames.begin()) << " carries 0x" << std::hex << int(stranger->byte);
  // The new frames follow each other at 57600 baud: 10 bit cells, 173.6 us
  // (the last ones, after Stop's close, have the rate the port had before).
  const double spacing = std::chrono::duration<double, std::micro>(firstNew[101].start - firstNew[100].start).count();
  EXPECT_NEAR(spacing, 1e6 * 10 / 57600, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowOn,
                         ::testing::Values(LineCase{"Uart16550", Profile::uart16550()},
                                           LineCase{"UsbAdapter", Profile::usbAdapter()}),
                         CaseName());

class Unplugged : public SimulatedLine, public ::testing::WithParamInterface<LineCase> {
 protected:
  Unplugged() : SimulatedLine(GetParam().profile) {}
};

// At 300 baud the deep queue's next top-up is 34 s away; a pulled adapter
// must still end the stream at once, with the box and its reason.
TEST_P(Unplugged, SlowStreamEndsSoonAfter) {
  user.SetDivisor("00384");
  user.control->ContGenBtnClick();
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(user.window.errors.empty());
  sim.unplug("COM3");
  // Far below the 34 s of a wait for the next top-up, far above the quarter
  // second the stream looks at its port.
  EXPECT_TRUE(user.queue.pumpUntil([] { return generator::GenMode.load() == generator::gmIdle; },
                                   std::chrono::seconds(5)));
  ASSERT_EQ(user.window.errors.size(), 1u);
  EXPECT_EQ(user.window.errors.front(), "Port write failed");
}

INSTANTIATE_TEST_SUITE_P(Cases, Unplugged,
                         ::testing::Values(LineCase{"Uart16550", Profile::uart16550()},
                                           LineCase{"UsbAdapter", Profile::usbAdapter()}),
                         CaseName());

}  // namespace
}  // namespace talmir::gentest
