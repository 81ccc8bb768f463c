// The handlers of generation control: what each start, stop, port change and
// line box does to the port, the mode and the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "control_fixture.h"
#include "generator/gen_state.h"
#include "generator/messages.h"
#include "platform/port_api.h"
#include "serial/port_error.h"
#include "serial/serial_port.h"

namespace talmir::gentest {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;

using generator::gmContinuous;
using generator::gmIdle;
using generator::gmSeries;
using generator::gmSingle;
using generator::GenMode;
using Calls = std::vector<std::string>;

Calls Join(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- Starts from idle ------------------------------------------------------

struct StartCase {
  const char* name;
  std::function<void(RecordingWindow&, testsupport::FakePorts&)> setup;
  std::int32_t button;  // the button clicked
  std::int32_t mode;    // GenMode afterwards
  std::int32_t pressed;
  bool panelEnabled;
  Calls calls;          // every port call, with the worker's notes
  Calls windowLog;      // what the handler did to the window
  bool portOpen;
};

void Click(generator::GenerationControl& control, std::int32_t button) {
  switch (button) {
    case gmSingle: control.SingleGenBtnClick(); break;
    case gmContinuous: control.ContGenBtnClick(); break;
    case gmSeries: control.SeriesGenBtnClick(); break;
    default: control.StopGenBtnClick(); break;
  }
}

const std::string kCantOpen = "error Can`t open port / Ошибка";
const std::string kBadBaud = "error Bad baud rate / Ошибка";
const std::string kNoSend = "error Port does not send / Ошибка";

void Nothing(RecordingWindow&, testsupport::FakePorts&) {}

const StartCase kStarts[] = {
    {"SingleSendsPatternOnce", Nothing, gmSingle, gmIdle, gmSingle, true,
     Join(PrepareCalls("COM3", "115200"), {"purge 5 COM3", "transmitChar 0x55 COM3", "status COM3"}),
     {"panel 0", "panel 1"}, true},
    {"SingleWaitsUntilByteTaken",
     [](RecordingWindow&, testsupport::FakePorts& p) {
       testsupport::FakePorts::Device d;
       d.txCharPolls = 2;
       p.addPort("COM3", d);
     },
     gmSingle, gmIdle, gmSingle, true,
     Join(PrepareCalls("COM3", "115200"),
          {"purge 5 COM3", "transmitChar 0x55 COM3", "status COM3", "status COM3", "status COM3"}),
     {"panel 0", "panel 1"}, true},
    {"SingleStuckByteGivesUp",
     [](RecordingWindow&, testsupport::FakePorts& p) {
       testsupport::FakePorts::Device d;
       d.txCharStuck = true;
       p.addPort("COM3", d);
     },
     gmSingle, gmIdle, gmIdle, true, {}, {"panel 0", "panel 1", kNoSend, "press 0"}, true},
    // The driver took the byte, but flow control holds it in the queue: it
    // has not left, so the frame was not sent.
    {"SingleHeldQueueGivesUp",
     [](RecordingWindow&, testsupport::FakePorts& p) {
       testsupport::FakePorts::Device d;
       d.queueReported = true;
       d.heldQueue = 1;
       p.addPort("COM3", d);
     },
     gmSingle, gmIdle, gmIdle, true, {}, {"panel 0", "panel 1", kNoSend, "press 0"}, true},
    {"SingleStatusFailureGivesUp",
     [](RecordingWindow&, testsupport::FakePorts& p) {
       testsupport::FakePorts::Device d;
       d.failStatus = true;
       p.addPort("COM3", d);
     },
     gmSingle, gmIdle, gmIdle, true,
     Join(PrepareCalls("COM3", "115200"),
          {"purge 5 COM3", "transmitChar 0x55 COM3", "status COM3", "purge 5 COM3"}),
     {"panel 0", "panel 1", kNoSend, "press 0"}, true},
    {"SingleWithBothLinesRaised",
     [](RecordingWindow& w, testsupport::FakePorts&) { w.dtr = w.rts = true; }, gmSingle, gmIdle,
     gmSingle, true,
     Join(PrepareCalls("COM3", "115200", true, true),
          {"purge 5 COM3", "transmitChar 0x55 COM3", "status COM3"}),
     {"panel 0", "panel 1"}, true},
    {"ContinuousAnnouncesRun", Nothing, gmContinuous, gmContinuous, gmContinuous, true,
     Join(PrepareCalls("COM3", "115200"), {"run 1 mode 3 0"}), {}, true},
    {"ContinuousDivisor12Is9600", [](RecordingWindow& w, testsupport::FakePorts&) { w.divisor = "00012"; },
     gmContinuous, gmContinuous, gmContinuous, true, Join(PrepareCalls("COM3", "9600"), {"run 1 mode 3 0"}),
     {}, true},
    {"ContinuousDivisor7Truncates", [](RecordingWindow& w, testsupport::FakePorts&) { w.divisor = "00007"; },
     gmContinuous, gmContinuous, gmContinuous, true, Join(PrepareCalls("COM3", "16457"), {"run 1 mode 3 0"}),
     {}, true},
    {"ContinuousDivisor65535Is1", [](RecordingWindow& w, testsupport::FakePorts&) { w.divisor = "65535"; },
     gmContinuous, gmContinuous, gmContinuous, true, Join(PrepareCalls("COM3", "1"), {"run 1 mode 3 0"}), {},
     true},
    {"SeriesLocksPanelAndHandsLength",
     [](RecordingWindow& w, testsupport::FakePorts&) { w.series = "7"; }, gmSeries, gmSeries,
     gmSeries, false, Join(PrepareCalls("COM3", "115200"), {"run 1 mode 2 7"}), {"panel 0"}, true},
    {"SeriesPlusSignSendsItsNumber",
     [](RecordingWindow& w, testsupport::FakePorts&) { w.series = "+5"; }, gmSeries, gmSeries,
     gmSeries, false, Join(PrepareCalls("COM3", "115200"), {"run 1 mode 2 5"}), {"panel 0"}, true},
    {"SeriesLongestSendsIt",
     [](RecordingWindow& w, testsupport::FakePorts&) { w.series = "9999"; }, gmSeries, gmSeries,
     gmSeries, false, Join(PrepareCalls("COM3", "115200"), {"run 1 mode 2 9999"}), {"panel 0"}, true},
    {"SeriesNegativePointsAtField", [](RecordingWindow& w, testsupport::FakePorts&) { w.series = "-5"; },
     gmSeries, gmIdle, gmIdle, true, {}, {"select", "press 0"}, false},
    {"SeriesBeyondBufferPointsAtField", [](RecordingWindow& w, testsupport::FakePorts&) { w.series = "10000"; },
     gmSeries, gmIdle, gmIdle, true, {}, {"select", "press 0"}, false},
    {"SeriesZeroPointsAtField", [](RecordingWindow& w, testsupport::FakePorts&) { w.series = "0"; },
     gmSeries, gmIdle, gmIdle, true, {}, {"select", "press 0"}, false},
    {"SeriesEmptyPointsAtField", [](RecordingWindow& w, testsupport::FakePorts&) { w.series = ""; },
     gmSeries, gmIdle, gmIdle, true, {}, {"select", "press 0"}, false},
    {"SeriesNoNumberPointsAtField", [](RecordingWindow& w, testsupport::FakePorts&) { w.series = "12a"; },
     gmSeries, gmIdle, gmIdle, true, {}, {"select", "press 0"}, false},
    {"UnknownPortCantOpen", [](RecordingWindow& w, testsupport::FakePorts&) { w.port = "COM9"; },
     gmContinuous, gmIdle, gmIdle, true, {"open COM9"}, {kCantOpen, "press 0"}, false},
    {"NoPortSelectedCantOpen", [](RecordingWindow& w, testsupport::FakePorts&) { w.port = ""; }, gmSeries,
     gmIdle, gmIdle, true, {"open "}, {kCantOpen, "press 0"}, false},
    {"PortHeldElsewhereCantOpen",
     [](RecordingWindow&, testsupport::FakePorts& p) { p.holdElsewhere("COM3", true); }, gmSingle, gmIdle,
     gmIdle, true, {"open COM3"}, {kCantOpen, "press 0"}, false},
    {"RefusedRateLeavesPortOpen", [](RecordingWindow& w, testsupport::FakePorts&) { w.port = "COM5"; },
     gmContinuous, gmIdle, gmIdle, true,
     {"open COM5", "getSettings COM5", "setSettings 9600 8N1 COM5", "getSettings COM5",
      "setSettings 115200 8N1 COM5"},
     {kBadBaud, "press 0"}, true},
};

class StartFromIdle : public ControlTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFromIdle, PortCallsModeAndWindow) {
  const StartCase& c = GetParam();
  c.setup(window, ports);
  // A frame that never leaves is given up quickly; one that leaves keeps the
  // whole bound, so a slow machine cannot fail it.
  const bool givesUp = std::find(c.windowLog.begin(), c.windowLog.end(), kNoSend) != c.windowLog.end();
  if (givesUp) control.setSingleFrameLimit(std::chrono::milliseconds(20));
  ports.clearCalls();
  window.userClick(c.button);
  Click(control, c.button);

  EXPECT_EQ(GenMode.load(), c.mode);
  EXPECT_EQ(window.pressed, c.pressed);
  EXPECT_EQ(window.panelEnabled, c.panelEnabled);
  EXPECT_EQ(window.log, c.windowLog);
  EXPECT_EQ(PortOpen(), c.portOpen);
  EXPECT_EQ(worker.held(), 0);
  if (!c.calls.empty()) {
    EXPECT_EQ(ports.calls(), c.calls);
  } else if (c.button == gmSingle) {
    // The stuck byte: polled until the limit, then purged so it never leaves.
    const Calls calls = ports.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back(), "purge 5 COM3");
    EXPECT_EQ(calls[calls.size() - 2], "status COM3");
  } else {
    EXPECT_TRUE(ports.calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFromIdle, ::testing::ValuesIn(kStarts),
                         CaseName());

// ---- Why a port failed -----------------------------------------------------

struct ReasonCase {
  const char* name;
  std::function<void(RecordingWindow&, testsupport::FakePorts&)> setup;
  int error;                      // the system's reason, in the system's words
  std::vector<std::string> says;  // and what else the box shows beneath its text
};

const ReasonCase kReasons[] = {
    {"PermissionDeniedNamesDialoutGroup",
     [](RecordingWindow&, testsupport::FakePorts& p) {
       testsupport::FakePorts::Device d;
       d.openError = EACCES;
       p.addPort("COM3", d);
     },
     EACCES, {"dialout"}},
    {"BusyNamesAnotherProgram", [](RecordingWindow&, testsupport::FakePorts& p) { p.holdElsewhere("COM3", true); },
     EBUSY, {"Another program"}},
    {"MissingDevice", [](RecordingWindow& w, testsupport::FakePorts&) { w.port = "COM9"; },
     ENOENT, {}},
};

class FailureReason : public ControlTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(FailureReason, ShownBeneathTheText) {
  GetParam().setup(window, ports);
  control.ContGenBtnClick();
  ASSERT_EQ(window.errors, (Calls{std::string(generator::kCantOpenPort)}));
  EXPECT_EQ(window.kinds, std::vector{generator::ErrorKind::PortRefused});
  std::vector<std::string> says = GetParam().says;
  says.push_back(platform::systemErrorText(GetParam().error));
  for (const std::string& part : says) {
    EXPECT_NE(window.details.at(0).find(part), std::string::npos) << window.details.at(0);
  }
}

TEST_F(ControlTest, PortChangeTellsWhyNewPortFailed) {
  StartStream();
  ports.holdElsewhere("COM5", true);
  window.port = "COM5";
  control.GenPortChange();
  ASSERT_EQ(window.errors, (Calls{std::string(generator::kCantOpenPort)}));
  EXPECT_NE(window.details.at(0).find(platform::systemErrorText(EBUSY)), std::string::npos) << window.details.at(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureReason, ::testing::ValuesIn(kReasons), CaseName());

// ---- Clicks while a mode runs ----------------------------------------------

struct BusyCase {
  const char* name;
  std::int32_t running;
  std::int32_t button;
  std::string series;
  Calls windowLog;
  std::int32_t pressed;
};

const BusyCase kBusy[] = {
    {"ContinuousRefusesSingle", gmContinuous, gmSingle, "5", {"press 3"}, gmContinuous},
    {"ContinuousRefusesSeries", gmContinuous, gmSeries, "5", {"press 3"}, gmContinuous},
    {"ContinuousOwnButtonChangesNothing", gmContinuous, gmContinuous, "5", {"press 3"}, gmContinuous},
    // A refused length points at the field and leaves the stream's button down.
    {"ContinuousGoesOnAfterSeriesZero", gmContinuous, gmSeries, "0", {"select", "press 3"}, gmContinuous},
    {"ContinuousGoesOnAfterSeriesNegative", gmContinuous, gmSeries, "-5", {"select", "press 3"}, gmContinuous},
    {"SeriesRefusesContinuous", gmSeries, gmContinuous, "5", {"press 2"}, gmSeries},
    {"SeriesRefusesSingle", gmSeries, gmSingle, "5", {"press 2"}, gmSeries},
    {"SeriesOwnButtonChangesNothing", gmSeries, gmSeries, "5", {"press 2"}, gmSeries},
};

class ClickWhileRunning : public ControlTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(ClickWhileRunning, RunningModeUntouched) {
  const BusyCase& c = GetParam();
  window.userClick(c.running);
  Click(control, c.running);
  ports.clearCalls();
  window.log.clear();
  const bool panel = window.panelEnabled;

  window.series = c.series;
  window.userClick(c.button);
  Click(control, c.button);

  EXPECT_EQ(GenMode.load(), c.running);
  EXPECT_EQ(window.log, c.windowLog);
  EXPECT_EQ(window.pressed, c.pressed);
  EXPECT_EQ(window.panelEnabled, panel);
  EXPECT_TRUE(ports.calls().empty());
  EXPECT_EQ(worker.runs().size(), 1u);
  EXPECT_TRUE(PortOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClickWhileRunning, ::testing::ValuesIn(kBusy),
                         CaseName());

// ---- Stop ------------------------------------------------------------------

TEST_F(ControlTest, StopAtStartChangesNothing) {
  window.userClick(gmIdle);
  control.StopGenBtnClick();
  EXPECT_TRUE(ports.calls().empty());
  EXPECT_TRUE(window.log.empty());
  EXPECT_EQ(worker.held(), 0);
}

TEST_F(ControlTest, StopEndsStreamWithWorkerHeldAroundPurgeAndClose) {
  StartStream();
  window.userClick(gmIdle);
  control.StopGenBtnClick();
  EXPECT_EQ(ports.calls(), (Calls{"end run", "purge 5 COM3", "suspend", "close COM3", "resume"}));
  EXPECT_EQ(GenMode.load(), gmIdle);
  EXPECT_EQ(window.log, (Calls{"press 0", "panel 1"}));
  EXPECT_FALSE(PortOpen());
  EXPECT_EQ(ports.openCount(), 0);
}

TEST_F(ControlTest, StopEndsSeriesAndUnlocksPanel) {
  window.userClick(gmSeries);
  control.SeriesGenBtnClick();
  control.StopGenBtnClick();
  EXPECT_EQ(GenMode.load(), gmIdle);
  EXPECT_TRUE(window.panelEnabled);
  EXPECT_EQ(window.pressed, gmIdle);
  EXPECT_FALSE(PortOpen());
}

TEST_F(ControlTest, StopAfterSingleFrameLeavesPortOpen) {
  window.userClick(gmSingle);
  control.SingleGenBtnClick();
  ports.clearCalls();
  window.userClick(gmIdle);
  control.StopGenBtnClick();
  EXPECT_TRUE(ports.calls().empty());
  EXPECT_TRUE(PortOpen());
  EXPECT_EQ(window.pressed, gmIdle);
}

TEST_F(ControlTest, SecondSingleFrameReopensPort) {
  control.SingleGenBtnClick();
  ports.clearCalls();
  control.SingleGenBtnClick();
  const Calls expected = Join({"close COM3"}, Join(PrepareCalls("COM3", "115200", false, false, "115200"),
                                                   {"purge 5 COM3", "transmitChar 0x55 COM3", "status COM3"}));
  EXPECT_EQ(ports.calls(), expected);
  EXPECT_EQ(ports.written("COM3"), (std::vector<std::uint8_t>{0x55, 0x55}));
}

// The wait for a held byte is paced by the window's own event handling,
// never a busy loop, and a close request ends it without a box.
TEST_F(ControlTest, SingleFrameWaitKeepsTheWindowAlive) {
  testsupport::FakePorts::Device held;
  held.queueReported = true;
  held.heldQueue = 1;
  ports.addPort("COM3", held);
  control.setSingleFrameLimit(std::chrono::milliseconds(20));
  control.SingleGenBtnClick();
  const Calls calls = ports.calls();
  const auto polls = std::count(calls.begin(), calls.end(), "status COM3");
  ASSERT_GE(polls, 2);
  EXPECT_EQ(window.keptAlive, polls - 1);
  EXPECT_EQ(window.errors, (Calls{std::string(generator::kPortDoesNotSend)}));
  EXPECT_EQ(window.kinds, std::vector{generator::ErrorKind::PortStopped});
}

TEST_F(ControlTest, SingleFrameWaitEndsWhenTheWindowCloses) {
  testsupport::FakePorts::Device held;
  held.queueReported = true;
  held.heldQueue = 1;
  ports.addPort("COM3", held);
  window.closeRequested = [this] { return window.keptAlive >= 3; };
  window.userClick(gmSingle);
  control.SingleGenBtnClick();
  EXPECT_EQ(window.keptAlive, 3);
  EXPECT_TRUE(window.errors.empty());
  EXPECT_EQ(GenMode.load(), gmIdle);
  EXPECT_TRUE(window.panelEnabled);
  EXPECT_EQ(ports.calls().back(), "purge 5 COM3");
}

TEST_F(ControlTest, SingleFrameSendsCurrentPattern) {
  generator::Pattern = 0xA3;
  control.SingleGenBtnClick();
  EXPECT_EQ(ports.written("COM3"), (std::vector<std::uint8_t>{0xA3}));
}

TEST_F(ControlTest, StartAfterRefusedRateRetriesOnSamePort) {
  window.port = "COM5";
  control.ContGenBtnClick();
  ASSERT_TRUE(PortOpen());
  window.divisor = "00012";
  control.ContGenBtnClick();
  EXPECT_EQ(GenMode.load(), gmContinuous);
  EXPECT_EQ(ports.openCount(), 1);
  EXPECT_EQ(ports.settingsOf("COM5").baudRate, 9600u);
}

// ---- Port change -----------------------------------------------------------

struct ChangeCase {
  const char* name;
  bool streaming;      // a stream runs, else the port is open after a single frame
  std::string target;  // the port selected
  Calls calls;
  Calls windowLog;
  std::int32_t mode;
  std::string openPort;  // the port open afterwards, empty for none
  bool ticked = false;   // both line boxes ticked
};

const ChangeCase kChanges[] = {
    // The new port gets the lines the boxes show: opening raised both.
    {"StreamMovesToNewPort", true, "COM5",
     {"suspend", "purge 5 COM3", "close COM3", "open COM5", "getSettings COM5", "setSettings 9600 8N1 COM5",
      "getSettings COM5", "setSettings 9600 8N1 COM5", "escape ClrDtr COM5", "escape ClrRts COM5", "resume"},
     {}, gmContinuous, "COM5"},
    {"StreamMovesWithLinesTicked", true, "COM5",
     {"suspend", "purge 5 COM3", "close COM3", "open COM5", "getSettings COM5", "setSettings 9600 8N1 COM5",
      "getSettings COM5", "setSettings 9600 8N1 COM5", "escape SetDtr COM5", "escape SetRts COM5", "resume"},
     {}, gmContinuous, "COM5", true},
    {"StreamStopsWhenNewPortCantOpen", true, "COM9",
     {"suspend", "purge 5 COM3", "close COM3", "open COM9", "end run", "suspend", "resume", "resume"},
     {kCantOpen, "press 0", "panel 1", "press 0"}, gmIdle, ""},
    {"IdleOpenPortMovesWithLines", false, "COM5",
     {"suspend", "purge 5 COM3", "close COM3", "open COM5", "getSettings COM5", "setSettings 9600 8N1 COM5",
      "getSettings COM5", "setSettings 9600 8N1 COM5", "escape SetDtr COM5", "escape SetRts COM5", "resume"},
     {}, gmIdle, "COM5", true},
    {"IdleOpenPortCantOpenLeavesNone", false, "COM9",
     {"suspend", "purge 5 COM3", "close COM3", "open COM9", "resume"}, {kCantOpen, "press 0"}, gmIdle, ""},
};

class PortChange : public ControlTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PortChange, MovesOrStops) {
  const ChangeCase& c = GetParam();
  window.divisor = "00012";  // 9600, which both ports take
  if (c.streaming) {
    StartStream();
  } else {
    control.SingleGenBtnClick();
    ports.clearCalls();
    window.log.clear();
  }
  window.port = c.target;
  window.dtr = window.rts = c.ticked;
  control.GenPortChange();
  EXPECT_EQ(ports.calls(), c.calls);
  EXPECT_EQ(window.log, c.windowLog);
  EXPECT_EQ(GenMode.load(), c.mode);
  EXPECT_EQ(worker.held(), 0);
  EXPECT_EQ(PortOpen(), !c.openPort.empty());
  EXPECT_TRUE(c.openPort.empty() || ports.isOpen(c.openPort));
  EXPECT_EQ(ports.openCount(), c.openPort.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortChange, ::testing::ValuesIn(kChanges),
                         CaseName());

TEST_F(ControlTest, PortChangeWithNoPortOpenDoesNothing) {
  window.port = "COM5";
  control.GenPortChange();
  EXPECT_TRUE(ports.calls().empty());
  EXPECT_TRUE(window.log.empty());
  EXPECT_EQ(worker.held(), 0);
}

TEST_F(ControlTest, PortChangeToRefusedRateStopsStream) {
  StartStream();  // COM3 at 115200
  window.port = "COM5";
  control.GenPortChange();
  EXPECT_EQ(window.errors, (Calls{"Bad baud rate"}));
  EXPECT_EQ(GenMode.load(), gmIdle);
  EXPECT_FALSE(PortOpen());
  EXPECT_EQ(ports.openCount(), 0);
  EXPECT_EQ(worker.held(), 0);
}

// ---- Line boxes ------------------------------------------------------------

struct LineCase {
  const char* name;
  bool dtrBox;  // the DTR box, else the RTS box
  bool ticked;
  bool portOpen;
  Calls calls;
};

const LineCase kLines[] = {
    {"DtrTickedRaises", true, true, true, {"escape SetDtr COM3"}},
    {"DtrClearedDrops", true, false, true, {"escape ClrDtr COM3"}},
    {"RtsTickedRaises", false, true, true, {"escape SetRts COM3"}},
    {"RtsClearedDrops", false, false, true, {"escape ClrRts COM3"}},
    {"DtrWithNoPortDoesNothing", true, true, false, {}},
    {"RtsWithNoPortDoesNothing", false, true, false, {}},
};

class LineBox : public ControlTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineBox, ActsOnOpenPortOnly) {
  const LineCase& c = GetParam();
  if (c.portOpen) control.SingleGenBtnClick();
  ports.clearCalls();
  window.dtr = window.rts = c.ticked;
  if (c.dtrBox) control.DTRCheckBoxClick(); else control.RTSCheckBoxClick();
  EXPECT_EQ(ports.calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineBox, ::testing::ValuesIn(kLines),
                         CaseName());

TEST_F(ControlTest, LinesToggledDuringSeriesApplyAtOnce) {
  control.SeriesGenBtnClick();
  ports.clearCalls();
  window.dtr = true;
  control.DTRCheckBoxClick();
  EXPECT_EQ(ports.calls(), (Calls{"escape SetDtr COM3"}));
}

// ---- The worker's calls on the main thread ---------------------------------

TEST_F(ControlTest, SeriesDoneOfRunningSeriesStops) {
  control.SeriesGenBtnClick();
  control.SeriesDone(worker.runs().back().first);
  EXPECT_EQ(GenMode.load(), gmIdle);
  EXPECT_FALSE(PortOpen());
  EXPECT_EQ(window.pressed, gmIdle);
  EXPECT_TRUE(window.panelEnabled);
}

TEST_F(ControlTest, LateSeriesDoneLeavesLaterStreamRunning) {
  control.SeriesGenBtnClick();
  const std::uint64_t series = worker.runs().back().first;
  control.StopGenBtnClick();
  window.userClick(gmContinuous);
  control.ContGenBtnClick();
  ASSERT_NE(worker.runs().back().first, series);
  ports.clearCalls();
  control.SeriesDone(series);
  EXPECT_EQ(GenMode.load(), gmContinuous);
  EXPECT_TRUE(ports.calls().empty());
  EXPECT_EQ(window.pressed, gmContinuous);
}

TEST_F(ControlTest, LateSeriesDoneLeavesLaterSeriesRunning) {
  control.SeriesGenBtnClick();
  const std::uint64_t first = worker.runs().back().first;
  control.StopGenBtnClick();
  control.SeriesGenBtnClick();
  control.SeriesDone(first);
  EXPECT_EQ(GenMode.load(), gmSeries);
  EXPECT_FALSE(window.panelEnabled);
}

TEST_F(ControlTest, PortFailedStopsAndTellsWhy) {
  StartStream();
  std::int32_t modeDuringBox = -1;
  window.whileErrorShown = [&] { modeDuringBox = GenMode.load(); };
  control.PortFailed(worker.runs().back().first);
  EXPECT_EQ(ports.calls(), (Calls{"end run", "purge 5 COM3", "suspend", "close COM3", "resume"}));
  EXPECT_EQ(window.errors, (Calls{std::string(generator::kPortWriteFailed)}));
  EXPECT_EQ(window.kinds, std::vector{generator::ErrorKind::PortStopped});
  EXPECT_EQ(modeDuringBox, gmIdle);  // stopped before the box waits for the user
  EXPECT_EQ(window.pressed, gmIdle);
}

// Beneath the box's text, the system's reason the layer had for the failure,
// read before the close takes it with the port.
TEST_F(ControlTest, PortFailedGivesTheSystemsReasonBeneath) {
  StartStream();
  testsupport::FakePorts::Device device;
  device.failure = EIO;
  ports.updatePort("COM3", device);
  control.PortFailed(worker.runs().back().first);
  EXPECT_EQ(window.errors, (Calls{std::string(generator::kPortWriteFailed)}));
  EXPECT_EQ(window.details, (Calls{serial::PortErrorText(EIO)}));
}

TEST_F(ControlTest, APortGoneBeforeItFailedACallIsGivenAsNoDevice) {
  StartStream();
  testsupport::FakePorts::Device device;
  device.gone = true;
  ports.updatePort("COM3", device);
  control.PortDevicesChanged();
  EXPECT_EQ(window.details, (Calls{serial::PortErrorText(ENODEV)}));
}

TEST_F(ControlTest, LatePortFailedIsIgnored) {
  StartStream();
  const std::uint64_t first = worker.runs().back().first;
  control.StopGenBtnClick();
  control.ContGenBtnClick();
  ports.clearCalls();
  control.PortFailed(first);
  EXPECT_EQ(GenMode.load(), gmContinuous);
  EXPECT_TRUE(window.errors.empty());
  EXPECT_TRUE(ports.calls().empty());
}

// ---- Devices that come and go ---------------------------------------------

struct DevicesCase {
  const char* name;
  std::int32_t started;  // the mode started on COM3 (gmIdle: none)
  bool gone;             // COM3's device has gone
  Calls calls;           // the port calls of the look, with the worker's notes
  Calls errors;
  std::int32_t mode;     // GenMode afterwards
  bool portOpen;
};

const Calls kEndedAsDead = {"present COM3", "end run", "purge 5 COM3", "suspend", "close COM3", "resume"};

const DevicesCase kDevices[] = {
    {"StreamOnAGoneDeviceEndsAsADeadPort", gmContinuous, true, kEndedAsDead,
     {std::string(generator::kPortWriteFailed)}, gmIdle, false},
    {"SeriesOnAGoneDeviceEndsAsADeadPort", gmSeries, true, kEndedAsDead,
     {std::string(generator::kPortWriteFailed)}, gmIdle, false},
    {"PortLeftOpenAfterASingleFrameClosesQuietly", gmSingle, true,
     {"present COM3", "suspend", "close COM3", "resume"}, {}, gmIdle, false},
    {"StreamOnADeviceStillThereGoesOn", gmContinuous, false, {"present COM3"}, {}, gmContinuous, true},
    {"NoPortOpenLooksAtNothing", gmIdle, true, {}, {}, gmIdle, false},
};

class DevicesChanged : public ControlTest, public ::testing::WithParamInterface<DevicesCase> {};

TEST_P(DevicesChanged, EndAPortWhoseDeviceWentOnce) {
  const DevicesCase& row = GetParam();
  if (row.started != gmIdle) {
    window.userClick(row.started);
    Click(control, row.started);
  }
  testsupport::FakePorts::Device device;
  device.gone = row.gone;
  ports.updatePort("COM3", device);
  ports.clearCalls();
  control.PortDevicesChanged();
  EXPECT_EQ(ports.calls(), row.calls);
  EXPECT_EQ(window.errors, row.errors);
  EXPECT_EQ(GenMode.load(), row.mode);
  EXPECT_EQ(PortOpen(), row.portOpen);
  // The worker finds the dead port too, a moment later: the user hears of it once.
  if (row.gone && !worker.runs().empty()) {
    control.PortFailed(worker.runs().back().first);
    EXPECT_EQ(window.errors, row.errors);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicesChanged, ::testing::ValuesIn(kDevices), CaseName());

TEST_F(ControlTest, EveryStartGetsNewRun) {
  control.ContGenBtnClick();
  control.StopGenBtnClick();
  control.SeriesGenBtnClick();
  control.StopGenBtnClick();
  control.ContGenBtnClick();
  ASSERT_EQ(worker.runs().size(), 3u);
  EXPECT_LT(worker.runs()[0].first, worker.runs()[1].first);
  EXPECT_LT(worker.runs()[1].first, worker.runs()[2].first);
}

}  // namespace
}  // namespace talmir::gentest
