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

// The 8250 driver's record as the layer sees it.
class FakeUartDriver final : public UartIo {
 public:
  UartInfo record;
  int refuseWith = 0;       // TIOCSSERIAL fails with this errno
  bool ignoreWrites = false;  // TIOCSSERIAL succeeds but changes nothing
  int writes = 0;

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
    return 0;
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
  for (std::uint32_t d = 1; d <= 65535; ++d) {
    PortSettings read;
    const bool ok = api.setSettings(h, ByDivisor(d)) && api.getSettings(h, read);
    // The port runs at the stand-in rate that selects the latch, and reads
    // back as the divisor's rate.
    if (!ok || driver.record.speed != UartInfo::Speed::Custom || driver.record.customDivisor != d ||
        pty.masterBaud() != kCustomSpeedRate || read.divisor != d || read.baudRate != kDivisorBase / d) {
      wrong.push_back(d);
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " divisors, the first " << wrong.front();
  ASSERT_TRUE(api.close(h));
  EXPECT_EQ(driver.record.speed, UartInfo::Speed::Normal);
  EXPECT_EQ(driver.record.customDivisor, 0u);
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
  EXPECT_EQ(driver.record.customDivisor, 7u);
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
// the port to the integer rate, now and at every later setting.
TEST_P(RefusedLatch, FallsBackToTheIntegerRate) {
  driver.refuseWith = GetParam().refuseWith;
  driver.ignoreWrites = GetParam().ignoreWrites;
  const Handle h = Open();
  ASSERT_TRUE(api.setSettings(h, ByDivisor(7)));
  EXPECT_EQ(pty.masterBaud(), 16457u);
  EXPECT_EQ(driver.record.speed, UartInfo::Speed::Normal);
  PortSettings read;
  ASSERT_TRUE(api.getSettings(h, read));
  EXPECT_EQ(read.divisor, 0u);
  EXPECT_FALSE(api.lineRate("COM3", 7).exact);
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
  EXPECT_EQ(driver.record.customDivisor, 96u);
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

}  // namespace
