// A UART set by its own latch: the layer loads the driver's custom divisor
// so that the line carries 115200 / divisor exactly, puts the driver's
// record back at close, and falls back to the integer rate where the driver
// will not have it. A pseudo-terminal stands in for the port, a fake sysfs
// folder names its driver serial8250 and a fake driver record answers the
// layer's TIOCGSERIAL / TIOCSSERIAL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include "platform/line_rate.h"
#include "tests/support/case_name.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

using namespace talmir::platform;
using talmir::testsupport::CaseName;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;

namespace {

namespace fs = std::filesystem;
using talmir::testsupport::PrintTo;

// The 8250 driver's record as the layer sees it, and the latch the driver
// loads from it and the port's rate (`rate`, the pseudo-terminal's).
class FakeUartDriver final : public UartIo {
 public:
  UartInfo record;
  int refuseWith = 0;       // TIOCSSERIAL fails with this errno
  bool ignoreWrites = false;  // TIOCSSERIAL succeeds but changes nothing
  int writes = 0;
  std::function<std::uint32_t()> rate;
  // What each accepted record change loaded, with the port's rate at that moment.
  std::vector<std::uint32_t> loadedByRecord;

  int read(int, UartInfo& out) override {
    out = record;
    return 0;
  }
  int write(int, const UartInfo& info) override {
    if (refuseWith != 0) return refuseWith;
    ++writes;
    if (!ignoreWrites) {
      record.speed = info.speed;
      record.customDivisor = info.customDivisor;
    }
    if (rate) loadedByRecord.push_back(latch());
    return 0;
  }
  // As serial_core does: 38400 means the custom divisor while it is in
  // force, any other rate the driver's rounding of base / rate.
  std::uint32_t latch() const {
    const std::uint32_t baud = rate();
    if (baud == kCustomSpeedRate && record.speed == UartInfo::Speed::Custom) return record.customDivisor;
    return latchForRate(record.base, baud);
  }
};

// A sysfs tty folder for the pty's slave ("/dev/pts/4" is tty "4") that
// says serial8250 with a UART clock of 16 × base.
class Sysfs {
 public:
  Sysfs(const std::string& ttyName, std::uint32_t base) {
    root_ = fs::temp_directory_path() / ("talmir-latch-" + std::to_string(::getpid()) + "-" + ttyName);
    fs::remove_all(root_);
    const fs::path device = root_ / "devices" / "platform" / "serial8250";
    const fs::path driver = root_ / "bus" / "platform" / "drivers" / "serial8250";
    fs::create_directories(device);
    fs::create_directories(driver);
    fs::create_directory_symlink(driver, device / "driver");
    fs::create_directories(tty() / ttyName);
    fs::create_directory_symlink(device, tty() / ttyName / "device");
    std::ofstream(tty() / ttyName / "uartclk") << 16 * base << "\n";
  }
  ~Sysfs() { fs::remove_all(root_); }
  fs::path tty() const { return root_ / "class" / "tty"; }

 private:
  fs::path root_;
};

PortSettings ByDivisor(std::uint32_t divisor) {
  PortSettings s{kDivisorBase / divisor, 8, Parity::None, false, StopBits::One};
  s.divisor = divisor;
  return s;
}

class Latch : public testing::Test {
 protected:
  explicit Latch(std::uint32_t base = 115200) : sysfs_(fs::path(pty.slavePath()).filename(), base) {
    driver.record.base = base;
    driver.record.customDivisor = 0;
    driver.record.speed = UartInfo::Speed::Normal;
    driver.rate = [this] { return pty.masterBaud(); };
  }

  Handle Open() {
    const Handle h = api.open("COM3");
    EXPECT_NE(h, kNoHandle);
    return h;
  }

  PtyPair pty;
  FakeUartDriver driver;

 private:
  Sysfs sysfs_;

 protected:
  PortsEnv env{mapItem("COM3", pty.slavePath()), sysfs_.tty().string(), driver};
  PosixPorts& api = env.ports();
};

TEST_F(Latch, EveryDivisorLoadsTheLatchItselfAndCloseGivesTheRecordBack) {
  const Handle h = Open();
  std::vector<std::uint32_t> wrong;
  std::uint32_t custom = 0;
  for (std::uint32_t d = 1; d <= 65535; ++d) {
    PortSettings read;
    const bool ok = api.setSettings(h, ByDivisor(d)) && api.getSettings(h, read);
    // The port reads back as the divisor's rate, whichever way it loaded the latch.
    if (!ok || driver.latch() != d || read.divisor != d || read.baudRate != kDivisorBase / d) {
      wrong.push_back(d);
    }
    if (pty.masterBaud() == kCustomSpeedRate && driver.record.speed == UartInfo::Speed::Custom) ++custom;
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " divisors, the first " << wrong.front();
  // Only where the integer rate would load another latch: most of 251..65535.
  EXPECT_GT(custom, 60000u);
  EXPECT_LT(custom, 65535u - 250u);
  ASSERT_TRUE(api.close(h));
  EXPECT_EQ(driver.record.speed, UartInfo::Speed::Normal);
  EXPECT_EQ(driver.record.customDivisor, 0u);
}

struct WireCase {
  std::uint32_t divisor;
  std::uint32_t portRate;  // the port's own rate: 38400 with the custom divisor in force
  bool custom;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << "divisor " << c.divisor; }

class LatchWire : public Latch, public testing::WithParamInterface<WireCase> {};

// The driver rounds base / rate to the nearest latch: up to 250 the integer
// rate loads the divisor itself; above, some rates round to another latch
// (115200 / 38401 = 2 loads 57600, 115200 / 65535 = 1 loads 49664) and only
// those take the custom divisor, which the driver reports as deprecated.
TEST_P(LatchWire, TheIntegerRateWhereItLoadsTheDivisorElseTheCustomDivisor) {
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(GetParam().divisor)));
  EXPECT_EQ(driver.latch(), GetParam().divisor);
  EXPECT_EQ(pty.masterBaud(), GetParam().portRate);
  EXPECT_EQ(driver.record.speed == UartInfo::Speed::Custom, GetParam().custom);
}

INSTANTIATE_TEST_SUITE_P(Divisors, LatchWire,
                         testing::Values(WireCase{1, 115200, false}, WireCase{3, 38400, false},
                                         WireCase{7, 16457, false}, WireCase{12, 9600, false},
                                         WireCase{250, 460, false}, WireCase{251, 38400, true},
                                         WireCase{384, 300, false}, WireCase{38401, 38400, true},
                                         WireCase{57601, 38400, true}, WireCase{65535, 38400, true}));

// With a custom divisor in force (set by another program, or by the layer
// for an earlier divisor), the rate 38400 would load that divisor: 3 then
// goes through the latch.
TEST_F(Latch, DivisorThreeUnderACustomDivisorInForceLoadsItsOwnLatch) {
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(38401)));
  ASSERT_TRUE(api.setSettings(h, ByDivisor(3)));
  EXPECT_EQ(driver.latch(), 3u);
  ASSERT_TRUE(api.setSettings(h, ByDivisor(12)));
  EXPECT_EQ(driver.latch(), 12u);
}

// Close gives the port its former rate before the record, so the latch goes
// from the divisor to the former rate's, not through 38400's (3) on the way.
TEST_F(Latch, CloseGoesFromTheDivisorStraightToTheFormerRate) {
  pty.setSlave(9600, 8, false, false);
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(38401)));
  driver.loadedByRecord.clear();
  ASSERT_TRUE(api.close(h));
  EXPECT_EQ(pty.masterBaud(), 9600u);
  EXPECT_EQ(driver.loadedByRecord, (std::vector<std::uint32_t>{12}));
}

TEST_F(Latch, TheLineRateSaysExactForTheLatchedPort) {
  const LineRate rate = api.lineRate("COM3", 7);
  EXPECT_TRUE(rate.exact);
  EXPECT_EQ(rate.made.kind, MadeRate::Kind::Made);
  EXPECT_DOUBLE_EQ(rate.made.baud, 115200.0 / 7);
}

TEST_F(Latch, ARateWithoutADivisorLeavesTheLatchAndPutsTheRecordBack) {
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(7)));
  PortSettings plain{9600, 8, Parity::None, false, StopBits::One};
  ASSERT_TRUE(api.setSettings(h, plain));
  EXPECT_EQ(driver.record.speed, UartInfo::Speed::Normal);
  EXPECT_EQ(pty.masterBaud(), 9600u);
  PortSettings read;
  ASSERT_TRUE(api.getSettings(h, read));
  EXPECT_EQ(read.divisor, 0u);
  EXPECT_EQ(read.baudRate, 9600u);
}

TEST_F(Latch, SettingsThePortRefusesLeaveTheFormerLatch) {
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(7)));
  PortSettings bad = ByDivisor(12);
  bad.byteSize = 9;
  EXPECT_FALSE(api.setSettings(h, bad));
  EXPECT_EQ(driver.latch(), 7u);
  PortSettings read;
  ASSERT_TRUE(api.getSettings(h, read));
  EXPECT_EQ(read.divisor, 7u);
}

struct RefusalCase {
  const char* name;
  int refuseWith;
  bool ignoreWrites;
};

class RefusedLatch : public Latch, public testing::WithParamInterface<RefusalCase> {};

// A driver that refuses the record, or takes it and changes nothing, leaves
// the port to the integer rate, now and at every later setting. 251 is a
// divisor the integer rate does not load (458 baud loads 252).
TEST_P(RefusedLatch, FallsBackToTheIntegerRate) {
  driver.refuseWith = GetParam().refuseWith;
  driver.ignoreWrites = GetParam().ignoreWrites;
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(251)));
  EXPECT_EQ(pty.masterBaud(), 458u);
  EXPECT_EQ(driver.record.speed, UartInfo::Speed::Normal);
  PortSettings read;
  ASSERT_TRUE(api.getSettings(h, read));
  EXPECT_EQ(read.divisor, 0u);
  EXPECT_FALSE(api.lineRate("COM3", 251).exact);
  const int writes = driver.writes;
  ASSERT_TRUE(api.setSettings(h, ByDivisor(12)));
  EXPECT_EQ(driver.writes, writes) << "asked the driver again";
  EXPECT_EQ(pty.masterBaud(), 9600u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RefusedLatch,
                         testing::Values(RefusalCase{"Refuses", EPERM, false},
                                         RefusalCase{"IgnoresTheChange", 0, true}),
                         CaseName());

// With the latch refused, the 8250 asked for the integer rate 1 needs a
// divisor of 115200, which its 16-bit latch cannot hold: far from the
// read-out, so the rate is refused and the port keeps its former one.
TEST_F(Latch, WithoutTheLatchARateTheUartCannotMakeIsRefused) {
  driver.refuseWith = EPERM;
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(12)));
  EXPECT_FALSE(api.setSettings(h, ByDivisor(60000)));
  EXPECT_EQ(pty.masterBaud(), 9600u);
}

class FastClockLatch : public Latch {
 protected:
  FastClockLatch() : Latch(921600) {}
};

// A UART clocked eight times faster loads eight times the divisor, as long
// as that fits its 16 bits; beyond, the integer rate.
TEST_F(FastClockLatch, LoadsTheScaledDivisorWhileItFits) {
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(8191)));
  EXPECT_EQ(driver.record.customDivisor, 65528u);
  EXPECT_EQ(pty.masterBaud(), kCustomSpeedRate);
  ASSERT_TRUE(api.setSettings(h, ByDivisor(12)));
  EXPECT_EQ(driver.latch(), 96u);
  EXPECT_FALSE(api.lineRate("COM3", 8192).exact);
}

TEST(LatchOfTheBase, IsTheDivisorScaledToTheClockOrNothing) {
  EXPECT_EQ(exactLatch(115200, 1), 1u);
  EXPECT_EQ(exactLatch(115200, 65535), 65535u);
  EXPECT_EQ(exactLatch(921600, 8191), 65528u);
  EXPECT_EQ(exactLatch(921600, 8192), 0u);
  EXPECT_EQ(exactLatch(1500000, 1), 0u);  // no multiple of 115200
  EXPECT_EQ(exactLatch(0, 1), 0u);
  EXPECT_EQ(exactLatch(115200, 0), 0u);
}

// A pseudo-terminal with no driver of that kind behind it is never asked.
TEST(NoUart, APseudoTerminalGetsTheIntegerRateAndNoRecordIsTouched) {
  PtyPair pty;
  FakeUartDriver driver;
  PortsEnv env(mapItem("COM3", pty.slavePath()), "/nonexistent", driver);
  const Handle h = env.ports().open("COM3");
  ASSERT_NE(h, kNoHandle);
  ASSERT_TRUE(env.ports().setSettings(h, ByDivisor(7)));
  EXPECT_EQ(pty.masterBaud(), 16457u);
  EXPECT_EQ(driver.writes, 0);
  EXPECT_EQ(env.ports().lineRate("COM3", 7).made.kind, MadeRate::Kind::Unknown);
}

struct CloseCase {
  const char* name;
  bool uart;  // the fake sysfs names the port a serial8250 16550
  std::uint32_t divisor;
  bool sends;  // a byte is written before the close
  bool cut;    // the close's wait for the output to drain is cut short
};

class CloseDrain : public testing::TestWithParam<CloseCase> {
 protected:
  CloseDrain() {
    driver.record.base = 115200;
    driver.record.speed = UartInfo::Speed::Normal;
    driver.rate = [this] { return pty.masterBaud(); };
  }

  PtyPair pty;
  FakeUartDriver driver;
  Sysfs sysfs{fs::path(pty.slavePath()).filename(), 115200};
  PortsEnv env{mapItem("COM3", pty.slavePath()), GetParam().uart ? sysfs.tty().string() : "/nonexistent", driver};
  PosixPorts& api = env.ports();
};

// A 16550's FIFO holds 16 frames of ten bits: up to 3200 baud (divisor 36,
// 160 bits in 50 ms) the close leaves them to go out, slower the close's
// wait for them is cut short. Only a close that may still be sending cuts
// it, and only a UART set by its latch has such a FIFO.
TEST_P(CloseDrain, IsCutShortOnlyForAUartsFifoThatWouldOutlastTheClose) {
  const CloseCase& c = GetParam();
  const Handle h = api.open("COM3");
  ASSERT_NE(h, kNoHandle);
  ASSERT_TRUE(api.setSettings(h, ByDivisor(c.divisor)));
  if (c.sends) {
    const std::uint8_t byte = 0x55;
    std::uint32_t written = 0;
    ASSERT_TRUE(api.write(h, &byte, 1, written, {}));
    ASSERT_EQ(written, 1u);
  }
  ASSERT_TRUE(api.close(h));
  EXPECT_EQ(api.drainsCut(), c.cut ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, CloseDrain,
    testing::Values(CloseCase{"SlowestUart", true, 65535, true, true},
                    CloseCase{"JustTooSlowUart", true, 37, true, true},
                    CloseCase{"FastEnoughUart", true, 36, true, false},
                    CloseCase{"FastUart", true, 12, true, false},
                    CloseCase{"SlowUartNotSending", true, 65535, false, false},
                    CloseCase{"PseudoTerminal", false, 20000, true, false}),
    CaseName());

}  // namespace
