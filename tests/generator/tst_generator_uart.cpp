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
  static long FramesFrom(const testsupport::Record& record, Clock::time_point from, int byte = -1) {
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
                                           // The adapter's buffer and the transfer on its way.
                                           StopCase{"UsbAdapter", Profile::usbAdapter(), 256 + 64}),
                         CaseName());

struct LineCase {
  const char* name;
  Profile profile;
};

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
