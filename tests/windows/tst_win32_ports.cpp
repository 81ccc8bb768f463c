// The Win32 port layer's own logic on wine's COM ports, which lead to
// pseudo-terminals (with_wine_ptys.py): COM1 takes what is sent, COM2 takes
// nothing, so that a long write to it stays pending until something ends it,
// and COM4's far end goes away once the first bytes reach it.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/windows/win32_ports.h"
#include "tests/support/bounded_call.h"

using talmir::platform::Handle;
using talmir::platform::kNoHandle;
using talmir::platform::kPurgeTxAbort;
using talmir::platform::PortEntry;
using talmir::platform::PortMap;
using talmir::platform::PortSettings;
using talmir::platform::Win32Ports;
using talmir::testsupport::runBounded;

namespace {

using Clock = talmir::platform::PortApi::Clock;

PortSettings rate(std::uint32_t baud) {
  PortSettings s;
  s.baudRate = baud;
  s.byteSize = 8;
  return s;
}

class Win32PortsTest : public ::testing::Test {
 protected:
  Handle open(const char* name) {
    int error = 0;
    const Handle h = ports.open(name, error);
    EXPECT_NE(h, kNoHandle) << name << ": error " << error;
    return h;
  }

  Win32Ports ports{PortMap(std::vector<PortEntry>{{"COM1", "COM1"}, {"COM2", "COM2"}, {"COM4", "COM4"}}), false};
};

TEST_F(Win32PortsTest, AClosedHandleFailsEveryCall) {
  const Handle h = open("COM1");
  ASSERT_TRUE(ports.close(h));
  EXPECT_FALSE(ports.close(h));
  PortSettings s;
  EXPECT_FALSE(ports.getSettings(h, s));
  EXPECT_FALSE(ports.setSettings(h, rate(9600)));
  const std::uint8_t byte = 0x55;
  std::uint32_t written = 0;
  EXPECT_FALSE(ports.write(h, &byte, 1, written, {}));
  EXPECT_FALSE(ports.watch(h, Clock::now(), {}));
}

TEST_F(Win32PortsTest, ANameTheMapDoesNotHoldIsNoSuchPort) {
  int error = 0;
  EXPECT_EQ(ports.open("COM3", error), kNoHandle);
  EXPECT_EQ(error, ENOENT);
}

TEST_F(Win32PortsTest, ARateReadsBackAsSetAndARefusedOneChangesNothing) {
  const Handle h = open("COM1");
  ASSERT_TRUE(ports.setSettings(h, rate(9600)));
  PortSettings now;
  ASSERT_TRUE(ports.getSettings(h, now));
  EXPECT_EQ(now.baudRate, 9600U);
  EXPECT_EQ(now.byteSize, 8);
  // A rate of 0 would hang up the line; 115200 / 7 is one wine takes and
  // reads back as another.
  for (const std::uint32_t refused : {0U, 16457U}) {
    EXPECT_FALSE(ports.setSettings(h, rate(refused))) << refused;
    ASSERT_TRUE(ports.getSettings(h, now));
    EXPECT_EQ(now.baudRate, 9600U) << "after " << refused;
  }
  EXPECT_TRUE(ports.close(h));
}

TEST_F(Win32PortsTest, AWriteToALineThatTakesItCountsEveryByte) {
  const Handle h = open("COM1");
  ASSERT_TRUE(ports.setSettings(h, rate(115200)));
  const std::vector<std::uint8_t> data(1000, 0xA5);
  std::atomic<std::uint32_t> written{0};
  EXPECT_TRUE(ports.write(h, data.data(), static_cast<std::uint32_t>(data.size()), written, {}));
  EXPECT_EQ(written.load(), data.size());
}

TEST_F(Win32PortsTest, AWatchLastsUntilItsDeadline) {
  const Handle h = open("COM1");
  const auto until = Clock::now() + std::chrono::milliseconds(50);
  EXPECT_TRUE(ports.watch(h, until, {}));
  EXPECT_GE(Clock::now(), until);
}

// What ends a write that the line does not take: each leaves it false, with
// fewer bytes handed over than asked, and the port's other calls as they were.
enum class Ender { Abort, Stop, Close };

class PendingWrite : public Win32PortsTest, public ::testing::WithParamInterface<Ender> {};

TEST_P(PendingWrite, IsEndedAtOnce) {
  const Handle h = open("COM2");
  ASSERT_TRUE(ports.setSettings(h, rate(115200)));
  // Far more than a pseudo-terminal's buffers hold.
  const std::vector<std::uint8_t> data(4u << 20, 0x0F);
  std::atomic<std::uint32_t> written{0};
  std::stop_source stop;
  auto call = runBounded("the pending write", [&] {
    return ports.write(h, data.data(), static_cast<std::uint32_t>(data.size()), written, stop.get_token());
  });
  // Pending once it stops taking bytes for a while.
  std::uint32_t seen = 0;
  for (int still = 0; still < 5;) {
    ASSERT_FALSE(call.finishedWithin(std::chrono::milliseconds(100))) << "the line took " << written.load();
    still = written.load() == seen ? still + 1 : 0;
    seen = written.load();
  }
  switch (GetParam()) {
    case Ender::Abort: ASSERT_TRUE(ports.purge(h, kPurgeTxAbort)); break;
    case Ender::Stop: stop.request_stop(); break;
    case Ender::Close: ASSERT_TRUE(ports.close(h)); break;
  }
  ASSERT_TRUE(call.finishedWithin(std::chrono::seconds(2)));
  EXPECT_FALSE(call.get());
  EXPECT_LT(written.load(), data.size());
  if (GetParam() == Ender::Close) return;
  // The port is still there: a watch and the close work as before.
  EXPECT_TRUE(ports.watch(h, Clock::now() + std::chrono::milliseconds(20), {}));
  EXPECT_TRUE(ports.close(h));
}

INSTANTIATE_TEST_SUITE_P(Enders, PendingWrite, ::testing::Values(Ender::Abort, Ender::Stop, Ender::Close),
                         [](const ::testing::TestParamInfo<Ender>& row) {
                           switch (row.param) {
                             case Ender::Abort: return "PurgeWithAbort";
                             case Ender::Stop: return "Stop";
                             case Ender::Close: return "Close";
                           }
                           return "";
                         });

// As a pulled adapter's: the run that writes to it ends with the reason.
TEST_F(Win32PortsTest, APortWhoseLineWentFailsItsWritesWithAReasonAndIsNoLongerPresent) {
  const Handle h = open("COM4");
  ASSERT_TRUE(ports.setSettings(h, rate(115200)));
  EXPECT_TRUE(ports.present(h));
  EXPECT_EQ(ports.failure(h), 0);
  auto call = runBounded("writes until the line is gone", [&] {
    const std::uint8_t byte = 0x55;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      std::uint32_t written = 0;
      if (!ports.write(h, &byte, 1, written, {})) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  });
  ASSERT_TRUE(call.finishedWithin(std::chrono::seconds(20)));
  ASSERT_TRUE(call.get()) << "every write went through";
  EXPECT_NE(ports.failure(h), 0);
  EXPECT_FALSE(ports.present(h));
  EXPECT_FALSE(ports.watch(h, Clock::now() + std::chrono::milliseconds(50), {}));
  EXPECT_TRUE(ports.close(h));
  EXPECT_EQ(ports.failure(h), 0) << "a closed handle has no failure of its own";
}

TEST_F(Win32PortsTest, AStopEndsAWatch) {
  const Handle h = open("COM1");
  std::stop_source stop;
  auto call = runBounded("the watch", [&] { return ports.watch(h, Clock::now() + std::chrono::hours(1), stop.get_token()); });
  ASSERT_FALSE(call.finishedWithin(std::chrono::milliseconds(50)));
  stop.request_stop();
  ASSERT_TRUE(call.finishedWithin(std::chrono::seconds(2)));
  EXPECT_FALSE(call.get());
}

}  // namespace
