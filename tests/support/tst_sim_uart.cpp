// The simulated ports as a port layer on the real clock: frame timing from
// the settings and the rate factor, blocking calls and what ends them,
// handles, settings, lines and the log. Times are checked on the model's own
// record, bounded by clock readings taken around the calls, so no check
// depends on how fast the machine runs.
#include "tests/support/sim_uart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/case_name.h"

namespace talmir::testsupport {
namespace {

using talmir::testsupport::PrintTo;

using namespace std::chrono_literals;

// Rows print as their names in failure messages.

using platform::Handle;
using platform::kNoHandle;
using platform::LineFunction;
using platform::Parity;
using platform::PortSettings;
using platform::PortStatus;
using platform::StopBits;

constexpr auto kJoinLimit = 10s;
constexpr PortSettings k8N1_9600{9600, 8, Parity::None, false, StopBits::One};
constexpr PortSettings k8N1_19200{19200, 8, Parity::None, false, StopBits::One};
constexpr PortSettings k8N1_115200{115200, 8, Parity::None, false, StopBits::One};

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 5 + 1);
  return v;
}

double nsBetween(SimTime a, SimTime b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

class SimPort : public ::testing::Test {
 protected:
  void openPort(const Profile& profile) {
    ASSERT_TRUE(sim.addPort("COM3", profile));
    h = sim.open("COM3");
    ASSERT_NE(h, kNoHandle);
  }
  bool writeAll(const std::vector<std::uint8_t>& data) {
    std::uint32_t written = 0;
    return sim.write(h, data.data(), static_cast<std::uint32_t>(data.size()), written, {});
  }
  // Waits for a call made on another thread. Past the limit it unplugs the
  // port, which ends any call on it, so a call that fails to end makes the
  // test fail instead of hang.
  template <class T>
  bool finished(std::future<T>& call) {
    if (call.wait_for(kJoinLimit) == std::future_status::ready) return true;
    sim.unplug("COM3");
    return false;
  }
  // Waits on the port itself until its line has gone idle.
  Record takeWhenIdle() {
    EXPECT_TRUE(sim.watch(h, sim.lineBusyUntil("COM3"), {}));
    return sim.take("COM3");
  }

  SimUart sim;
  Handle h = kNoHandle;
};

struct Timing {
  std::string name;
  Profile profile;
  PortSettings settings;
  bool applySettings;  // else the port keeps those it starts with
  unsigned bitsPerFrame;
  double factor;
  bool factorInProfile;  // else set on the open port
  std::uint32_t count;
};

class FrameTiming : public SimPort, public ::testing::WithParamInterface<Timing> {};

TEST_P(FrameTiming, FramesStartAtTheWriteAndFollowAtTheLinesRate) {
  const Timing& c = GetParam();
  Profile profile = c.profile;
  if (c.factorInProfile) profile.rateFactor = c.factor;
  openPort(profile);
  if (c.applySettings) {
    ASSERT_TRUE(sim.setSettings(h, c.settings));
  }
  if (!c.factorInProfile) {
    ASSERT_TRUE(sim.setRateFactor("COM3", c.factor));
  }
  const auto data = pattern(c.count);

  const SimTime before = SimClock::now();
  ASSERT_TRUE(writeAll(data));
  const SimTime after = SimClock::now();
  const Record r = takeWhenIdle();

  const double frameNs = 1e9 * c.bitsPerFrame / (c.settings.baudRate * c.factor);
  ASSERT_EQ(r.frames.size(), c.count);
  EXPECT_GE(r.frames.front().start, before);
  EXPECT_LE(r.frames.front().start, after);
  for (std::size_t k = 0; k < r.frames.size(); ++k) {
    EXPECT_EQ(r.frames[k].byte, data[k]) << k;
    ASSERT_NEAR(nsBetween(r.frames.front().start, r.frames[k].start), static_cast<double>(k) * frameNs, 0.5) << k;
  }
  EXPECT_TRUE(r.idle.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, FrameTiming,
    ::testing::Values(
        Timing{"Uart16550_Default9600", Profile::uart16550(), k8N1_9600, false, 10, 1.0, true, 20},
        Timing{"Uart16550_115200_8N1", Profile::uart16550(), k8N1_115200, true, 10, 1.0, true, 100},
        Timing{"Uart16550_3PercentFast", Profile::uart16550(), k8N1_115200, true, 10, 1.03, true,
               100},
        Timing{"Uart16550_57600_7E2_3PercentSlow", Profile::uart16550(),
               {57600, 7, Parity::Even, false, StopBits::Two}, true, 11, 0.97, false, 100},
        Timing{"Usb_115200_8N1", Profile::usbAdapter(), k8N1_115200, true, 10, 1.0, true, 100},
        Timing{"Usb_9600_3PercentFast", Profile::usbAdapter(), k8N1_9600, true, 10, 1.03, false,
               20}),
    talmir::testsupport::CaseName());

enum class Call { Write, WaitTxEmpty, Watch };
enum class Ender { Abort, Close, Stop, Unplug };

struct Outcome {
  bool ok = true;
  int error = 0;
  std::uint32_t written = 0;
};

const char* nameOf(Call c) {
  static const char* const names[] = {"Write", "WaitTxEmpty", "Watch"};
  return names[static_cast<int>(c)];
}
const char* nameOf(Ender e) {
  static const char* const names[] = {"Abort", "Close", "Stop", "Unplug"};
  return names[static_cast<int>(e)];
}
void PrintTo(Call c, std::ostream* out) { *out << nameOf(c); }
void PrintTo(Ender e, std::ostream* out) { *out << nameOf(e); }

std::string endingName(const ::testing::TestParamInfo<std::tuple<Call, Ender>>& row) {
  return std::string(nameOf(std::get<0>(row.param))) + "_By" + nameOf(std::get<1>(row.param));
}

class Ending : public SimPort,
               public ::testing::WithParamInterface<std::tuple<Call, Ender>> {};

// On a held line a write of more than the buffer, a wait for the transmitter
// and a watch far ahead all block until something ends them.
TEST_P(Ending, ABlockedCallEndsAtOnceWithFailure) {
  const auto [call, ender] = GetParam();
  openPort(Profile::uart16550());
  sim.holdLine("COM3", true);
  const auto data = pattern(5000);
  if (call == Call::WaitTxEmpty) {
    ASSERT_TRUE(writeAll(pattern(10)));
    ASSERT_TRUE(sim.setEventMask(h, platform::kEventTxEmpty));
  }
  std::stop_source stop;
  auto result = std::async(std::launch::async, [&] {
    Outcome o;
    unsigned events = 0;
    switch (call) {
      case Call::Write: o.ok = sim.write(h, data.data(), 5000, o.written, stop.get_token()); break;
      case Call::WaitTxEmpty: o.ok = sim.waitEvent(h, events, stop.get_token()); break;
      case Call::Watch: o.ok = sim.watch(h, SimClock::now() + 1h, stop.get_token()); break;
    }
    o.error = SimUart::lastError();
    return o;
  });
  ASSERT_TRUE(sim.waitUntilBlocked("COM3", 1));

  switch (ender) {
    case Ender::Abort: ASSERT_TRUE(sim.purge(h, platform::kPurgeTxAbort)); break;
    case Ender::Close: ASSERT_TRUE(sim.close(h)); break;
    case Ender::Stop: stop.request_stop(); break;
    case Ender::Unplug: sim.unplug("COM3"); break;
  }
  ASSERT_TRUE(finished(result));
  const Outcome o = result.get();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, ender == Ender::Unplug ? EIO : ECANCELED);
  if (call == Call::Write) {
    EXPECT_EQ(o.written, 4095u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Ending,
    ::testing::Combine(::testing::Values(Call::Write, Call::WaitTxEmpty, Call::Watch),
                       ::testing::Values(Ender::Abort, Ender::Close, Ender::Stop, Ender::Unplug)),
    endingName);

TEST_F(SimPort, AnAbortEndsOnlyTheCallsRunningWhenItCame) {
  openPort(Profile::uart16550());
  sim.holdLine("COM3", true);
  ASSERT_TRUE(sim.purge(h, platform::kPurgeTxAbort));
  ASSERT_TRUE(writeAll(pattern(4095)));  // fills the held buffer

  const auto data = pattern(10);
  auto blockedWrite = [&] {
    return std::async(std::launch::async, [&] {
      Outcome o;
      o.ok = sim.write(h, data.data(), 10, o.written, {});
      return o;
    });
  };
  auto ended = blockedWrite();
  ASSERT_TRUE(sim.waitUntilBlocked("COM3", 1));
  ASSERT_TRUE(sim.purge(h, platform::kPurgeTxAbort));
  ASSERT_TRUE(finished(ended));
  EXPECT_FALSE(ended.get().ok);

  auto later = blockedWrite();
  ASSERT_TRUE(sim.waitUntilBlocked("COM3", 1));
  ASSERT_TRUE(sim.purge(h, platform::kPurgeTxClear));  // room, and no abort
  ASSERT_TRUE(finished(later));
  const Outcome o = later.get();
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.written, 10u);
}

TEST_F(SimPort, AStopRequestedBeforeTheCallEndsItAtOnce) {
  openPort(Profile::uart16550());
  std::stop_source stop;
  stop.request_stop();
  const auto data = pattern(10);
  std::uint32_t written = 99;
  EXPECT_FALSE(sim.write(h, data.data(), 10, written, stop.get_token()));
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(sim.setEventMask(h, platform::kEventTxEmpty));
  unsigned events = 0;
  // The transmitter is empty, yet the stop wins.
  EXPECT_FALSE(sim.waitEvent(h, events, stop.get_token()));
  EXPECT_FALSE(sim.watch(h, SimClock::now() + kJoinLimit, stop.get_token()));
  EXPECT_EQ(SimUart::lastError(), ECANCELED);
  EXPECT_TRUE(sim.take("COM3").frames.empty());
}

// Released, the line frees room at once, and the write waiting for it hears
// of it; it still goes on only once the buffer is below the mark. At 19200
// baud the 255 frames below the mark last 133 ms, so the stream stays
// unbroken even when a loaded machine is slow to run the woken writer.
TEST_F(SimPort, ABlockedWriteGoesOnBelowTheWakeUpMarkAndKeepsTheStreamUnbroken) {
  openPort(Profile::uart16550());
  ASSERT_TRUE(sim.setSettings(h, k8N1_19200));
  sim.holdLine("COM3", true);
  const auto data = pattern(4105);
  auto writer = std::async(std::launch::async, [&] {
    const bool ok = writeAll(data);
    return std::pair(ok, SimClock::now());
  });
  ASSERT_TRUE(sim.waitUntilBlocked("COM3", 1));
  sim.holdLine("COM3", false);
  ASSERT_TRUE(finished(writer));
  const auto [ok, returned] = writer.get();
  EXPECT_TRUE(ok);

  const Record r = takeWhenIdle();
  ASSERT_EQ(r.frames.size(), data.size());
  for (std::size_t k = 0; k < data.size(); ++k) {
    ASSERT_EQ(r.frames[k].byte, data[k]) << k;
  }
  EXPECT_TRUE(r.idle.empty());
  // 4095 were held; the last 10 went once the buffer was down to 255, as
  // the 240th load of 16 went to the FIFO.
  EXPECT_LE(r.frames[3823].start, returned);
}

TEST_F(SimPort, CloseDiscardsTheOutputNotYetSent) {
  openPort(Profile::uart16550());
  sim.holdLine("COM3", true);
  ASSERT_TRUE(writeAll(pattern(100)));
  ASSERT_TRUE(sim.close(h));
  h = sim.open("COM3");
  PortStatus s;
  ASSERT_TRUE(sim.status(h, s));
  EXPECT_EQ(s.outQueue, 0u);
  EXPECT_TRUE(s.txEmpty);
  sim.holdLine("COM3", false);
  EXPECT_TRUE(sim.take("COM3").frames.empty());
}

TEST_F(SimPort, WaitEventReturnsOnceTheLastFrameHasEnded) {
  openPort(Profile::uart16550());
  ASSERT_TRUE(sim.setSettings(h, k8N1_115200));
  unsigned events = 0;
  EXPECT_FALSE(sim.waitEvent(h, events, {}));
  EXPECT_EQ(SimUart::lastError(), EINVAL);
  ASSERT_TRUE(sim.setEventMask(h, platform::kEventTxEmpty));
  ASSERT_TRUE(sim.waitEvent(h, events, {}));  // idle: at once
  EXPECT_EQ(events, platform::kEventTxEmpty);

  ASSERT_TRUE(writeAll(pattern(40)));
  events = 0;
  ASSERT_TRUE(sim.waitEvent(h, events, {}));
  const SimTime returned = SimClock::now();
  EXPECT_EQ(events, platform::kEventTxEmpty);
  const Record r = sim.take("COM3");
  ASSERT_EQ(r.frames.size(), 40u);
  ASSERT_TRUE(r.idleSince.has_value());
  EXPECT_LE(*r.idleSince, returned);
}

TEST_F(SimPort, WatchReturnsTrueAtItsMoment) {
  openPort(Profile::uart16550());
  const SimTime until = SimClock::now() + 30ms;
  EXPECT_TRUE(sim.watch(h, until, {}));
  EXPECT_GE(SimClock::now(), until);
}

struct StatusCase {
  std::string name;
  Profile profile;
  PortStatus held;  // after a write of 50 to a held line
};

class HeldStatus : public SimPort, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HeldStatus, StatusShowsWhatTheDriverHolds) {
  openPort(GetParam().profile);
  sim.holdLine("COM3", true);
  ASSERT_TRUE(writeAll(pattern(50)));
  PortStatus s;
  ASSERT_TRUE(sim.status(h, s));
  const PortStatus& want = GetParam().held;
  EXPECT_TRUE(s.queueReported);
  EXPECT_EQ(s.outQueue, want.outQueue);
  EXPECT_EQ(s.txEmpty, want.txEmpty);
  EXPECT_FALSE(s.txCharWaiting);

  ASSERT_TRUE(sim.transmitChar(h, 0xAA));
  ASSERT_TRUE(sim.status(h, s));
  EXPECT_EQ(s.txCharWaiting, want.txCharWaiting);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, HeldStatus,
    ::testing::Values(
        StatusCase{"Uart16550", Profile::uart16550(), {true, true, 50, false}},
        // The device took all 50 and the next transfer at once.
        StatusCase{"Usb", Profile::usbAdapter(), {false, true, 0, true}}),
    talmir::testsupport::CaseName());

TEST_F(SimPort, ASecondTransmitCharWhileOneWaitsIsRefused) {
  openPort(Profile::uart16550());
  sim.holdLine("COM3", true);
  ASSERT_TRUE(sim.transmitChar(h, 0xAA));
  EXPECT_FALSE(sim.transmitChar(h, 0xBB));
  EXPECT_EQ(SimUart::lastError(), EBUSY);
}

// Every call but open, made on one handle.
std::vector<std::pair<std::string, std::function<bool(SimUart&, Handle)>>> everyCall() {
  static const std::uint8_t byte = 0x55;
  return {
      {"getSettings", [](SimUart& s, Handle h) { PortSettings p; return s.getSettings(h, p); }},
      {"setSettings", [](SimUart& s, Handle h) { return s.setSettings(h, k8N1_115200); }},
      {"escape", [](SimUart& s, Handle h) { return s.escape(h, LineFunction::SetDtr); }},
      {"setEventMask", [](SimUart& s, Handle h) { return s.setEventMask(h, 4); }},
      {"waitEvent", [](SimUart& s, Handle h) { unsigned e = 0; return s.waitEvent(h, e, {}); }},
      {"purge", [](SimUart& s, Handle h) { return s.purge(h, 5); }},
      {"write", [](SimUart& s, Handle h) { std::uint32_t w = 0; return s.write(h, &byte, 1, w, {}); }},
      {"watch", [](SimUart& s, Handle h) { return s.watch(h, SimClock::now(), {}); }},
      {"transmitChar", [](SimUart& s, Handle h) { return s.transmitChar(h, byte); }},
      {"status", [](SimUart& s, Handle h) { PortStatus p; return s.status(h, p); }},
  };
}

TEST_F(SimPort, AClosedOrUnknownHandleFailsEveryCall) {
  openPort(Profile::uart16550());
  ASSERT_TRUE(sim.close(h));
  const Handle reopened = sim.open("COM3");
  EXPECT_NE(reopened, h);
  for (const Handle stale : {h, kNoHandle, reopened + 100}) {
    for (const auto& [name, call] : everyCall()) {
      EXPECT_FALSE(call(sim, stale)) << name;
      EXPECT_EQ(SimUart::lastError(), EBADF) << name;
    }
    EXPECT_FALSE(sim.close(stale));
  }
}

TEST_F(SimPort, OpenRefusesUnknownAndBusyPorts) {
  openPort(Profile::uart16550());
  int error = 0;
  EXPECT_EQ(sim.open("COM4", error), kNoHandle);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(sim.open("COM3", error), kNoHandle);
  EXPECT_EQ(error, EBUSY);
  EXPECT_FALSE(sim.addPort("COM3", Profile::usbAdapter()));  // open: kept
  EXPECT_EQ(sim.describe("COM3"), "simulated 16550A UART");
  EXPECT_EQ(sim.describe("COM4"), "");
}

TEST_F(SimPort, UnpluggedPortFailsEveryCallButClose) {
  openPort(Profile::uart16550());
  sim.unplug("COM3");
  for (const auto& [name, call] : everyCall()) {
    EXPECT_FALSE(call(sim, h)) << name;
    EXPECT_EQ(SimUart::lastError(), EIO) << name;
  }
  EXPECT_EQ(sim.describe("COM3"), "");
  EXPECT_TRUE(sim.close(h));
  int error = 0;
  EXPECT_EQ(sim.open("COM3", error), kNoHandle);
  EXPECT_EQ(error, ENOENT);
  ASSERT_TRUE(sim.addPort("COM3", Profile::uart16550()));  // plugged in again
  EXPECT_NE(sim.open("COM3"), kNoHandle);
}

TEST_F(SimPort, SettingsAreRefusedWholeAndRestoredAtClose) {
  openPort(Profile::uart16550());
  const PortSettings initial{9600, 8, Parity::None, false, StopBits::One};
  PortSettings s;
  ASSERT_TRUE(sim.getSettings(h, s));
  EXPECT_EQ(s, initial);
  for (const PortSettings& refused : {PortSettings{0, 8, Parity::None, false, StopBits::One},
                                      PortSettings{115200, 4, Parity::None, false, StopBits::One},
                                      PortSettings{115200, 9, Parity::None, false, StopBits::One}}) {
    EXPECT_FALSE(sim.setSettings(h, refused));
    EXPECT_EQ(SimUart::lastError(), EINVAL);
  }
  ASSERT_TRUE(sim.getSettings(h, s));
  EXPECT_EQ(s, initial);

  const PortSettings set{57600, 7, Parity::Even, true, StopBits::Two};
  ASSERT_TRUE(sim.setSettings(h, set));
  ASSERT_TRUE(sim.getSettings(h, s));
  EXPECT_EQ(s, set);
  ASSERT_TRUE(sim.close(h));
  h = sim.open("COM3");
  ASSERT_TRUE(sim.getSettings(h, s));
  EXPECT_EQ(s, initial);
}

TEST_F(SimPort, RateFactorMustBePositive) {
  openPort(Profile::uart16550());
  EXPECT_FALSE(sim.setRateFactor("COM3", 0));
  EXPECT_FALSE(sim.setRateFactor("COM3", -1.03));
  EXPECT_FALSE(sim.addPort("COM4", Profile::usbAdapter(32)));
}

TEST_F(SimPort, LinesAreRaisedAtOpenFollowEscapeAndDropAtClose) {
  openPort(Profile::uart16550());
  EXPECT_TRUE(sim.lines("COM3").dtr);
  EXPECT_TRUE(sim.lines("COM3").rts);
  ASSERT_TRUE(sim.escape(h, LineFunction::ClrDtr));
  EXPECT_FALSE(sim.lines("COM3").dtr);
  EXPECT_TRUE(sim.lines("COM3").rts);
  ASSERT_TRUE(sim.escape(h, LineFunction::ClrRts));
  ASSERT_TRUE(sim.escape(h, LineFunction::SetDtr));
  EXPECT_TRUE(sim.lines("COM3").dtr);
  EXPECT_FALSE(sim.lines("COM3").rts);
  ASSERT_TRUE(sim.escape(h, LineFunction::SetRts));
  EXPECT_TRUE(sim.lines("COM3").rts);
  ASSERT_TRUE(sim.close(h));
  EXPECT_FALSE(sim.lines("COM3").dtr);
  EXPECT_FALSE(sim.lines("COM3").rts);
}

TEST(SimUartLog, NotesEachCallWithItsPortOnlyWhenAskedTo) {
  for (const bool logging : {true, false}) {
    SimUart sim(logging);
    ASSERT_TRUE(sim.addPort("COM3", Profile::uart16550()));
    const Handle h = sim.open("COM3");
    ASSERT_TRUE(sim.setSettings(h, k8N1_115200));
    const auto data = pattern(8);
    std::uint32_t written = 0;
    ASSERT_TRUE(sim.write(h, data.data(), 8, written, {}));
    ASSERT_TRUE(sim.transmitChar(h, 0x0A));
    ASSERT_TRUE(sim.purge(h, platform::kPurgeTxClear));
    ASSERT_TRUE(sim.close(h));
    PortStatus s;
    EXPECT_FALSE(sim.status(h, s));
    const std::vector<std::string> expected = {
        "open COM3",         "setSettings COM3 115200 8N1", "write COM3 8",
        "transmitChar COM3 0x0A", "purge COM3 4",           "close COM3",
        "status <closed>"};
    EXPECT_EQ(sim.calls(), logging ? expected : std::vector<std::string>{});
  }
}

// For the thread checker: the worker's writes against the main thread's
// purges, status reads and takes, as the generator uses a port.
TEST_F(SimPort, AWriterAndAPurgerShareThePort) {
  openPort(Profile::uart16550());
  ASSERT_TRUE(sim.setSettings(h, {921600, 8, Parity::None, false, StopBits::One}));
  const auto data = pattern(64);
  std::stop_source stop;
  auto writer = std::async(std::launch::async, [&] {
    std::uint32_t written = 0;
    while (sim.write(h, data.data(), 64, written, stop.get_token())) {
    }
    return SimUart::lastError();
  });
  // Until the two threads have overlapped for a while.
  const SimTime deadline = SimClock::now() + kJoinLimit;
  std::size_t frames = 0;
  while (frames < 2000 && SimClock::now() < deadline) {
    PortStatus s;
    ASSERT_TRUE(sim.status(h, s));
    EXPECT_LE(s.outQueue, 4095u);
    ASSERT_TRUE(sim.purge(h, platform::kPurgeTxClear));
    frames += sim.take("COM3").frames.size();
  }
  stop.request_stop();
  ASSERT_TRUE(finished(writer));
  EXPECT_EQ(writer.get(), ECANCELED);
  EXPECT_GE(frames, 2000u);
}

}  // namespace
}  // namespace talmir::testsupport
