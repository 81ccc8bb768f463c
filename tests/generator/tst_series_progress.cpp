// The progress of a series, read while the real worker sends it: on the
// simulated 16550A, whose line shows every frame's moment, and on a
// pseudo-terminal, which counts no queue.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "generator/gen_state.h"
#include "generator/series_progress.h"
#include "generator/stream_pacer.h"
#include "tests/support/generator_rig.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_uart.h"
#include "tests/support/user_path.h"

namespace talmir::gentest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using Reading = generator::SeriesProgress::Reading;

bool Idle() { return generator::GenMode.load() == generator::gmIdle; }

// 9600 baud: a frame takes 1.04 ms.
constexpr auto kFrame = std::chrono::nanoseconds(10'000'000'000LL / 9600);

class SimulatedProgress : public ::testing::Test {
 protected:
  SimulatedProgress() {
    sim.addPort("COM3", testsupport::Profile::uart16550());
    user.SetDivisor("00012");
  }

  const generator::SeriesProgress& progress() const { return user.worker->progress(); }
  void StartSeries(int frames) {
    user.window.series = std::to_string(frames);
    user.control->SeriesGenBtnClick();
  }
  // Frames the line had finished by `t`, from everything it sent so far.
  long FinishedBy(Clock::time_point t) {
    const testsupport::Record record = sim.take("COM3");
    frames_.insert(frames_.end(), record.frames.begin(), record.frames.end());
    long finished = 0;
    for (const testsupport::Frame& f : frames_) finished += f.start + kFrame <= t ? 1 : 0;
    return finished;
  }
  long AllSent() {
    std::this_thread::sleep_until(sim.lineBusyUntil("COM3") + milliseconds(20));
    return FinishedBy(Clock::now());
  }
  // Reads the progress and checks it against the line: never ahead of the
  // frames finished by the end of the reading, and at most one frame behind
  // those finished at its start.
  Reading ReadAgainstLine() {
    const Clock::time_point before = Clock::now();
    const Reading reading = progress().Read();
    const Clock::time_point after = Clock::now();
    EXPECT_LE(reading.onLine, FinishedBy(after));
    EXPECT_GE(reading.onLine, FinishedBy(before) - 1);
    return reading;
  }

  testsupport::SimUart sim;
  UserPath user{&sim};

 private:
  std::vector<testsupport::Frame> frames_;
};

TEST_F(SimulatedProgress, FollowsTheLineFrameByFrame) {
  StartSeries(1000);
  int last = 0;
  bool between = false;
  while (!Idle()) {
    const Reading reading = ReadAgainstLine();
    EXPECT_GE(reading.onLine, last);
    last = reading.onLine;
    if (reading.sending) {
      EXPECT_EQ(reading.frames, 1000);
      EXPECT_EQ(reading.left, generator::LineTime(1000 - reading.onLine, 9600));
      between = between || (reading.onLine > 100 && reading.onLine < 900);
    }
    user.queue.pumpUntil([] { return false; }, milliseconds(5));
  }
  EXPECT_TRUE(between);
  const Reading done = progress().Read();
  EXPECT_FALSE(done.sending);
  EXPECT_EQ(done.mode, generator::gmSeries);
  EXPECT_EQ(done.onLine, 1000);
  EXPECT_EQ(done.left, Clock::duration::zero());
  EXPECT_GE(done.elapsed, generator::LineTime(1000, 9600));
}

TEST_F(SimulatedProgress, HeldLineHoldsTheCount) {
  StartSeries(1000);
  std::this_thread::sleep_for(milliseconds(300));
  sim.holdLine("COM3", true);
  // The FIFO drains within its 16 frames; then nothing moves.
  std::this_thread::sleep_for(milliseconds(50));
  const Reading held = ReadAgainstLine();
  std::this_thread::sleep_for(milliseconds(300));
  const Reading later = ReadAgainstLine();
  EXPECT_TRUE(later.sending);
  EXPECT_GT(held.onLine, 100);
  EXPECT_EQ(later.onLine, held.onLine);
  EXPECT_EQ(later.left, held.left);
  EXPECT_GT(later.elapsed, held.elapsed);

  sim.holdLine("COM3", false);
  ASSERT_TRUE(user.queue.pumpUntil(Idle));
  EXPECT_EQ(progress().Read().onLine, 1000);
  EXPECT_EQ(AllSent(), 1000);
}

TEST_F(SimulatedProgress, StoppedSeriesShowsWhereItStopped) {
  StartSeries(2000);
  std::this_thread::sleep_for(milliseconds(500));
  const Clock::time_point beforeStop = Clock::now();
  user.control->StopGenBtnClick();
  const Reading stopped = progress().Read();
  EXPECT_FALSE(stopped.sending);
  EXPECT_GE(stopped.onLine, FinishedBy(beforeStop) - 1);
  // The FIFO still goes out after the purge: the line ends a little later.
  EXPECT_LE(stopped.onLine, AllSent());
  EXPECT_LT(stopped.onLine, 1000);
  EXPECT_EQ(stopped.left, generator::LineTime(2000 - stopped.onLine, 9600));
  const Reading later = progress().Read();
  EXPECT_EQ(later.onLine, stopped.onLine);
  EXPECT_EQ(later.elapsed, stopped.elapsed);
}

TEST_F(SimulatedProgress, StreamCountsItsTime) {
  user.control->ContGenBtnClick();
  std::this_thread::sleep_for(milliseconds(100));
  const Reading first = progress().Read();
  std::this_thread::sleep_for(milliseconds(100));
  const Reading second = progress().Read();
  EXPECT_EQ(second.mode, generator::gmContinuous);
  EXPECT_TRUE(second.sending);
  EXPECT_GE(second.elapsed - first.elapsed, milliseconds(100));
  user.control->StopGenBtnClick();
  const Reading stopped = progress().Read();
  EXPECT_FALSE(stopped.sending);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(progress().Read().elapsed, stopped.elapsed);
}

// A pseudo-terminal takes the whole series at once; the count follows the
// clock at the port's rate.
class PtyProgress : public ::testing::Test, protected GeneratorRig {
 protected:
  ~PtyProgress() override { Shut(); }

  testsupport::PtyPair pty;
  testsupport::PortsEnv env{testsupport::mapItem("COM3", pty.slavePath())};
};

TEST_F(PtyProgress, CountsByTheClockCappedByTheHandOver) {
  window.divisor = "00048";  // 2400 baud: 240 frames a second
  window.series = "480";
  auto received = std::async(std::launch::async, [&] { return pty.readMaster(480); });
  const Clock::time_point clicked = Clock::now();
  control->SeriesGenBtnClick();
  const generator::SeriesProgress& progress = worker->progress();
  bool between = false;
  while (!Idle()) {
    const Reading reading = progress.Read();
    const auto since = Clock::now() - clicked;
    EXPECT_LE(reading.onLine, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() * 2400 /
                                  10'000'000'000LL);
    between = between || (reading.sending && reading.onLine > 0 && reading.onLine < 480);
    queue.pumpUntil([] { return false; }, milliseconds(20));
  }
  EXPECT_TRUE(between);
  EXPECT_EQ(received.get().size(), 480u);
  EXPECT_EQ(progress.Read().onLine, 480);
}

}  // namespace
}  // namespace talmir::gentest
