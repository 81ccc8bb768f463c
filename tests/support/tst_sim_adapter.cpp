// The simulated USB adapter's open and close, driver by driver, as the Linux
// layer and the adapters' drivers behave together (sim_uart.h): what a close
// waits for, what of the chip's buffer still reaches the line after it, and
// the rate and lines it leaves. Counted on the model's own record, between
// clock readings taken around the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/sim_uart.h"

namespace talmir::testsupport {
namespace {

using namespace std::chrono_literals;
using platform::Handle;
using platform::kNoHandle;
using platform::Parity;
using platform::PortSettings;
using platform::StopBits;

constexpr PortSettings k8N1_9600{9600, 8, Parity::None, false, StopBits::One};
constexpr PortSettings k8N1_19200{19200, 8, Parity::None, false, StopBits::One};

long framesIn(const Record& record, SimTime from, SimTime to = SimTime::max()) {
  return static_cast<long>(std::count_if(record.frames.begin(), record.frames.end(),
                                         [&](const Frame& f) { return f.start >= from && f.start < to; }));
}

Profile adapterOf(const std::string& driver) {
  Profile p = Profile::usbAdapter();
  p.identity.driver = driver;
  return p;
}

class Adapter : public ::testing::Test {
 protected:
  void addPort(const Profile& profile) { ASSERT_TRUE(sim.addPort("COM3", profile)); }
  Handle openAt9600() {
    const Handle h = sim.open("COM3");
    EXPECT_NE(h, kNoHandle);
    EXPECT_TRUE(sim.setSettings(h, k8N1_9600));
    return h;
  }
  // 1000 frames at 9600 (a second of line time): the chip's 256-byte
  // buffer is full after the wait, the host holds the rest.
  void fill(Handle h) {
    const std::vector<std::uint8_t> data(1000, 0x55);
    std::uint32_t written = 0;
    ASSERT_TRUE(sim.write(h, data.data(), 1000, written, {}));
    std::this_thread::sleep_for(50ms);
  }

  SimUart sim;
};

struct CloseCase {
  const char* name;
  std::string driver;
  bool waitedFirst;  // a waitEvent saw the output leave the driver before the close
  // What the close did: frames on the line while it ran and after it.
  long duringAtLeast, duringAtMost;
  long afterAtLeast, afterAtMost;
  bool leftAtRateZero;
};

class AdapterClose : public Adapter, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AdapterClose, EndsWhatTheChipHoldsAsItsDriverAllows) {
  const CloseCase& c = GetParam();
  addPort(adapterOf(c.driver));
  const Handle h = openAt9600();
  if (c.waitedFirst) {
    const std::vector<std::uint8_t> data(100, 0x55);
    std::uint32_t written = 0;
    ASSERT_TRUE(sim.write(h, data.data(), 100, written, {}));
    ASSERT_TRUE(sim.setEventMask(h, platform::kEventTxEmpty));
    unsigned events = 0;
    ASSERT_TRUE(sim.waitEvent(h, events, {}));
  } else {
    fill(h);
  }
  // The purge the Stop button sends first reaches only the host's queue.
  ASSERT_TRUE(sim.purge(h, platform::kPurgeTxAbort | platform::kPurgeTxClear));
  const SimTime closing = SimClock::now();
  ASSERT_TRUE(sim.close(h));
  const SimTime closed = SimClock::now();
  std::this_thread::sleep_until(sim.lineBusyUntil("COM3") + 20ms);
  const Record record = sim.take("COM3");
  const long during = framesIn(record, closing, closed);
  const long after = framesIn(record, closed);
  EXPECT_GE(during, c.duringAtLeast);
  EXPECT_LE(during, c.duringAtMost);
  EXPECT_GE(after, c.afterAtLeast);
  EXPECT_LE(after, c.afterAtMost);
  EXPECT_FALSE(sim.lines("COM3").dtr);
  EXPECT_FALSE(sim.lines("COM3").rts);

  // The next open: at rate 0 it leaves both lines low, and the rate set
  // from 0 raises them; otherwise the open raises them and the settings are
  // as found.
  const Handle next = sim.open("COM3");
  ASSERT_NE(next, kNoHandle);
  PortSettings found;
  ASSERT_TRUE(sim.getSettings(next, found));
  EXPECT_EQ(found.baudRate, c.leftAtRateZero ? 0u : 9600u);
  EXPECT_EQ(sim.lines("COM3").dtr, !c.leftAtRateZero);
  EXPECT_EQ(sim.lines("COM3").rts, !c.leftAtRateZero);
  ASSERT_TRUE(sim.setSettings(next, k8N1_19200));
  EXPECT_TRUE(sim.lines("COM3").dtr);
  EXPECT_TRUE(sim.lines("COM3").rts);
  EXPECT_TRUE(sim.close(next));
}

// 256 frames of the chip's buffer at 9600 take 267 ms; a transfer of 64 on
// the bus comes on top where a close leaves it to go out.
INSTANTIATE_TEST_SUITE_P(
    Drivers, AdapterClose,
    ::testing::Values(
        // The drain wait cut short, the rate left at 0, the reset of the
        // open once more: only the frame on the line ends.
        CloseCase{"FtdiStopped", "ftdi_sio", false, 0, 2, 0, 0, true},
        CloseCase{"Pl2303Stopped", "pl2303", false, 0, 2, 0, 0, true},
        // The wait cut short; the close's own purge empties the chip.
        CloseCase{"Cp210xStopped", "cp210x", false, 0, 2, 0, 0, false},
        // No request empties a CH34x, and its close waits for the transfer
        // on the bus: the chip's buffer goes out after the close.
        CloseCase{"Ch341Stopped", "ch341-uart", false, 0, 64 + 1, 200, 256 + 1, false},
        // Once the output was seen to leave the driver the close waits, as
        // the kernel's does, for the chip to send its buffer.
        CloseCase{"FtdiAfterTheOutputLeft", "ftdi_sio", true, 50, 101, 0, 0, false},
        CloseCase{"Cp210xAfterTheOutputLeft", "cp210x", true, 50, 101, 0, 0, false}),
    CaseName());

TEST_F(Adapter, APurgeLeavesTheTransferAndTheChipsBuffer) {
  addPort(Profile::usbAdapter());
  const Handle h = openAt9600();
  fill(h);
  ASSERT_TRUE(sim.purge(h, platform::kPurgeTxAbort | platform::kPurgeTxClear));
  const SimTime purged = SimClock::now();
  platform::PortStatus status;
  ASSERT_TRUE(sim.status(h, status));
  EXPECT_LE(status.outQueue, 64u);  // the transfer on the bus, as the driver counts it
  ASSERT_TRUE(sim.watch(h, sim.lineBusyUntil("COM3"), {}));
  EXPECT_GE(framesIn(sim.take("COM3"), purged), 256);
  EXPECT_TRUE(sim.close(h));
}

TEST_F(Adapter, AStopOnAHeldLineDoesNotWaitAndEmptiesTheChip) {
  // CTS down: the chip starts no frame, so its buffer would keep an uncut
  // close waiting for the whole closing wait (30 s).
  addPort(Profile::usbAdapter());
  const Handle h = openAt9600();
  fill(h);
  sim.holdLine("COM3", true);
  const SimTime closing = SimClock::now();
  ASSERT_TRUE(sim.close(h));
  EXPECT_LT(SimClock::now() - closing, 5s);
  sim.holdLine("COM3", false);
  std::this_thread::sleep_for(20ms);
  EXPECT_LE(framesIn(sim.take("COM3"), closing), 1);
}

}  // namespace
}  // namespace talmir::testsupport
