// The worker thread under generation control: what a series and a stream
// write, how Suspend holds the worker, how Stop and the release end it, and
// how a dead port is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "generator/gen_state.h"
#include "generator/messages.h"
#include "serial/serial_port.h"
#include "thread_fixture.h"

namespace talmir::gentest {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;

using generator::gmContinuous;
using generator::gmIdle;
using generator::gmSeries;
using generator::GenMode;
using generator::Pattern;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

bool Idle() { return GenMode.load() == gmIdle; }

// The calls after the last one that is `last`.
Calls After(const Calls& calls, const std::string& last) {
  const auto it = std::find(calls.rbegin(), calls.rend(), last);
  return {it.base(), calls.end()};
}

struct SeriesCase {
  const char* name;
  int frames;
};

class SeriesRun : public ThreadTest, public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(SeriesRun, WritesItsFramesOnceThenStops) {
  const int frames = GetParam().frames;
  window.series = std::to_string(frames);
  Pattern = 0x3C;
  control->SeriesGenBtnClick();
  ASSERT_TRUE(PumpUntil(Idle));

  EXPECT_EQ(ports.written("COM3"), Bytes(static_cast<std::size_t>(frames), 0x3C));
  const std::string write = "write " + std::to_string(frames) + " COM3";
  // The start's own calls end with the RTS line. With the transmitter empty
  // the end purges nothing: a purge could only take from a far end that has
  // not read yet.
  EXPECT_EQ(After(ports.calls(), "escape ClrRts COM3"),
            (Calls{"getSettings COM3", "purge 5 COM3", write, "setEventMask 4 COM3", "waitEvent COM3",
                   "watch COM3", "close COM3"}));
  EXPECT_EQ(seriesDone, 1);
  EXPECT_EQ(window.pressed, gmIdle);
  EXPECT_TRUE(window.panelEnabled);
  EXPECT_EQ(ports.openCount(), 0);
  EXPECT_EQ(ClosedCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeriesRun,
                         ::testing::Values(SeriesCase{"One", 1}, SeriesCase{"Two", 2},
                                           SeriesCase{"Longest", 9999}),
                         CaseName());

TEST_F(ThreadTest, StreamFollowsPatternInWholeChunks) {
  control->ContGenBtnClick();
  ASSERT_TRUE(Eventually([&] { return ports.written("COM3").size() >= 64; }));
  Pattern = 0xA5;
  // A paced stream cannot take back what it wrote: it only goes on with the new pattern.
  worker->PatternChanged();
  ASSERT_TRUE(Eventually([&] { return ports.written("COM3").back() == 0xA5; }));
  control->StopGenBtnClick();

  const Bytes bytes = ports.written("COM3");
  const auto change = std::find(bytes.begin(), bytes.end(), 0xA5);
  EXPECT_TRUE(std::all_of(bytes.begin(), change, [](std::uint8_t b) { return b == 0x55; }));
  EXPECT_TRUE(std::all_of(change, bytes.end(), [](std::uint8_t b) { return b == 0xA5; }));
  const Calls calls = ports.calls();
  for (const std::string& call : calls) {
    if (call.rfind("write ", 0) == 0) {
      EXPECT_LE(std::stoi(call.substr(6)), 16) << call;
    }
  }
  // A purge between chunks would cut the bytes still queued: Stop's is the only one.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("purge", 0) == 0; }),
            1);
  // Then the close. A write the worker had begun as Stop came may lie
  // between the two, ended at once by its stop.
  const auto stopPurge = std::find(calls.begin(), calls.end(), "purge 5 COM3");
  ASSERT_NE(stopPurge, calls.end());
  EXPECT_EQ(calls.back(), "close COM3");
  EXPECT_TRUE(std::all_of(stopPurge + 1, calls.end() - 1,
                          [](const std::string& c) { return c.rfind("write ", 0) == 0; }));
  EXPECT_EQ(ClosedCalls(), 0);
  EXPECT_EQ(portFailed, 0);
}

TEST_F(ThreadTest, DeepStreamReplacesItsQueueOnPatternChange) {
  testsupport::FakePorts::Device counted;
  counted.queueReported = true;
  ports.addPort("COM3", counted);
  control->ContGenBtnClick();
  ASSERT_TRUE(Eventually([&] { return ports.written("COM3").size() >= 2048; }));
  const std::size_t mark = ports.calls().size();
  Pattern = 0xA5;
  worker->PatternChanged();
  const Bytes bytes = ports.written("COM3");
  const Calls calls = ports.calls();
  const auto purge = std::find(calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end(), "purge 4 COM3");
  ASSERT_NE(purge, calls.end());
  // The queue is cleared and refilled back to back, with the new pattern.
  ASSERT_NE(purge + 1, calls.end());
  EXPECT_EQ(*(purge + 1), "write 2048 COM3");
  ASSERT_GE(bytes.size(), 4096u);
  EXPECT_TRUE(std::all_of(bytes.end() - 2048, bytes.end(), [](std::uint8_t b) { return b == 0xA5; }));
  control->StopGenBtnClick();
  EXPECT_EQ(ClosedCalls(), 0);
}

TEST_F(ThreadTest, NestedSuspendHoldsUntilLastResume) {
  control->ContGenBtnClick();
  ASSERT_TRUE(Eventually([&] { return ports.written("COM3").size() >= 32; }));
  worker->Suspend();
  worker->Suspend();
  const std::size_t held = ports.calls().size();
  worker->Resume();
  // The stream makes a call every millisecond or so when it runs: a quarter
  // of a second without one shows it is held.
  EXPECT_FALSE(queue.pumpUntil([&] { return ports.calls().size() > held; }, std::chrono::milliseconds(250)));
  worker->Resume();
  EXPECT_TRUE(PumpUntil([&] { return ports.calls().size() > held; }));
}

TEST_F(ThreadTest, SuspendedWorkerStartsNoSeries) {
  worker->Suspend();
  control->SeriesGenBtnClick();
  const std::size_t held = ports.calls().size();
  EXPECT_FALSE(queue.pumpUntil([&] { return ports.calls().size() > held; }, std::chrono::milliseconds(250)));
  EXPECT_EQ(GenMode.load(), gmSeries);
  worker->Resume();
  EXPECT_TRUE(PumpUntil(Idle));
  EXPECT_EQ(ports.written("COM3").size(), 5u);
}

TEST_F(ThreadTest, StopEndsLongSeriesAtLowRateAtOnce) {
  testsupport::FakePorts::Device blocking;
  blocking.blockWrites = true;
  ports.addPort("COM3", blocking);
  window.divisor = "65535";  // 1 baud: 9999 frames would take 28 hours
  window.series = "9999";
  control->SeriesGenBtnClick();
  ASSERT_TRUE(ports.waitForBlockedWrite());
  control->StopGenBtnClick();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(ports.openCount(), 0);

  // The next series starts afresh (at a rate where it ends soon); the one
  // stopped hands nothing over, Stop having ended it.
  ports.updatePort("COM3", testsupport::FakePorts::Device());
  window.divisor = "00001";
  window.series = "3";
  control->SeriesGenBtnClick();
  ASSERT_TRUE(PumpUntil(Idle));
  EXPECT_EQ(ports.written("COM3"), Bytes(3, 0x55));
  EXPECT_EQ(seriesDone, 1);
  EXPECT_TRUE(window.errors.empty());
  EXPECT_EQ(portFailed, 0);
  EXPECT_EQ(ClosedCalls(), 0);
}

TEST_F(ThreadTest, StopOfBlockedStreamIsNoPortFailure) {
  testsupport::FakePorts::Device blocking;
  blocking.blockWrites = true;
  ports.addPort("COM3", blocking);
  control->ContGenBtnClick();
  ASSERT_TRUE(ports.waitForBlockedWrite());
  control->StopGenBtnClick();
  // A series afterwards runs only once the worker is past the aborted write.
  ports.updatePort("COM3", testsupport::FakePorts::Device());
  control->SeriesGenBtnClick();
  ASSERT_TRUE(PumpUntil(Idle));
  EXPECT_EQ(seriesDone, 1);
  EXPECT_EQ(portFailed, 0);
  EXPECT_TRUE(window.errors.empty());
  EXPECT_EQ(ClosedCalls(), 0);
}

TEST_F(ThreadTest, StreamMovesToNewPort) {
  window.divisor = "00012";
  control->ContGenBtnClick();
  ASSERT_TRUE(Eventually([&] { return ports.written("COM3").size() >= 16; }));
  window.port = "COM5";
  control->GenPortChange();
  ASSERT_TRUE(Eventually([&] { return ports.written("COM5").size() >= 16; }));
  EXPECT_EQ(GenMode.load(), gmContinuous);
  EXPECT_FALSE(ports.isOpen("COM3"));
  control->StopGenBtnClick();
  EXPECT_EQ(ClosedCalls(), 0);
}

struct FailureCase {
  const char* name;
  bool series;
  void (*breakPort)(testsupport::FakePorts::Device&);
};

class DeadPort : public ThreadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeadPort, StopsAndTellsWithoutRetrying) {
  testsupport::FakePorts::Device dead;
  GetParam().breakPort(dead);
  ports.addPort("COM3", dead);
  if (GetParam().series) {
    control->SeriesGenBtnClick();
  } else {
    control->ContGenBtnClick();
  }
  ASSERT_TRUE(PumpUntil([&] { return !window.errors.empty(); }));
  EXPECT_EQ(window.errors, (Calls{std::string(generator::kPortWriteFailed)}));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(window.pressed, gmIdle);
  EXPECT_TRUE(window.panelEnabled);
  EXPECT_EQ(ports.openCount(), 0);
  const Calls calls = ports.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("write ", 0) == 0; }),
            1);
  EXPECT_EQ(seriesDone, 0);
  EXPECT_EQ(ClosedCalls(), 0);
}

void FailWrites(testsupport::FakePorts::Device& d) { d.failWrites = true; }
// Unplugged while the series drains: after its write, the port fails the
// wait for the transmitter, or hangs up during the frames' line time.
void FailWaitEvent(testsupport::FakePorts::Device& d) { d.failWaitEvent = true; }
void FailWatch(testsupport::FakePorts::Device& d) { d.failWatch = true; }

INSTANTIATE_TEST_SUITE_P(Cases, DeadPort,
                         ::testing::Values(FailureCase{"StreamWrite", false, FailWrites},
                                           FailureCase{"SeriesWrite", true, FailWrites},
                                           FailureCase{"SeriesTransmitterWait", true, FailWaitEvent},
                                           FailureCase{"SeriesLineTime", true, FailWatch}),
                         CaseName());

// ---- The release at close ------------------------------------------------

enum class Doing { Idle, Streaming, SeriesInWrite, WaitingForMain, Suspended, IdleWithPortOpen };

struct ReleaseCase {
  const char* name;
  Doing doing;
};

class Release : public ThreadTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(Release, ReturnsAndLeavesNothingBehind) {
  switch (GetParam().doing) {
    case Doing::Idle: break;
    case Doing::Streaming:
      control->ContGenBtnClick();
      ASSERT_TRUE(Eventually([&] { return !ports.written("COM3").empty(); }));
      break;
    case Doing::SeriesInWrite: {
      testsupport::FakePorts::Device blocking;
      blocking.blockWrites = true;
      ports.addPort("COM3", blocking);
      control->SeriesGenBtnClick();
      ASSERT_TRUE(ports.waitForBlockedWrite());
      break;
    }
    case Doing::WaitingForMain:
      control->SeriesGenBtnClick();
      ASSERT_TRUE(Eventually([&] { return queue.pending() > 0; }));
      break;
    case Doing::Suspended:
      control->ContGenBtnClick();
      worker->Suspend();
      break;
    case Doing::IdleWithPortOpen:
      control->SingleGenBtnClick();
      break;
  }
  CloseLikeWindow();
  const std::size_t calls = ports.calls().size();
  queue.drain();  // a hand-over posted before the release does nothing now
  EXPECT_EQ(seriesDone, 0);
  EXPECT_EQ(ports.calls().size(), calls);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(ports.openCount(), GetParam().doing == Doing::IdleWithPortOpen ? 1 : 0);
  EXPECT_EQ(ClosedCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Release,
                         ::testing::Values(ReleaseCase{"Idle", Doing::Idle},
                                           ReleaseCase{"Streaming", Doing::Streaming},
                                           ReleaseCase{"SeriesInWrite", Doing::SeriesInWrite},
                                           ReleaseCase{"WaitingForMainThread", Doing::WaitingForMain},
                                           ReleaseCase{"Suspended", Doing::Suspended},
                                           ReleaseCase{"IdleWithPortOpen", Doing::IdleWithPortOpen}),
                         CaseName());

}  // namespace
}  // namespace talmir::gentest
