// The POSIX port layer on pseudo-terminals: how the port is set up and what
// close gives back, what reaches the line, and handles that are no longer
// valid. Who may open a port is in tst_port_claims.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stop_token>

#include "tests/support/bounded_call.h"
#include "tests/support/case_name.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

using namespace talmir::platform;
using talmir::testsupport::CaseName;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;
using talmir::testsupport::TermiosState;

namespace {

using talmir::testsupport::PrintTo;

class PtyPort : public testing::Test {
 protected:
  PtyPair pty;
  PortsEnv env{mapItem("COM3", pty.slavePath())};
  PosixPorts& api = env.ports();

  Handle openCom3() {
    int error = 0;
    const Handle h = api.open("COM3", error);
    EXPECT_NE(h, kNoHandle) << std::strerror(error);
    return h;
  }
  // Writes on another thread while this one reads, so writes larger than the
  // pty's buffer complete too.
  std::vector<std::uint8_t> sendAndReceive(Handle h, const std::vector<std::uint8_t>& bytes) {
    auto sent = talmir::testsupport::runBounded("sent", [&] {
      std::uint32_t written = 0;
      const bool ok =
          api.write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written, {});
      return ok && written == bytes.size();
    });
    auto got = pty.readMaster(bytes.size());
    EXPECT_TRUE(sent.get());
    return got;
  }
};

TEST_F(PtyPort, OpensMappedTerminalAndClosesOnce) {
  const Handle h = openCom3();
  EXPECT_GT(h, 0);
  EXPECT_TRUE(api.close(h));
  EXPECT_FALSE(api.close(h));
}

TEST_F(PtyPort, OpenedPortIsRaw) {
  // A pseudo-terminal keeps neither a byte size other than 8 nor parity, so
  // stop bits and the rate are what shows that opening changes no framing.
  pty.setSlave(9600, 8, false, true);
  const Handle h = openCom3();
  const auto s = pty.slaveSettings();
  EXPECT_FALSE(s.outputProcessing);
  EXPECT_FALSE(s.canonical);
  EXPECT_FALSE(s.echo);
  EXPECT_TRUE(s.local);
  EXPECT_TRUE(s.receiver);
  EXPECT_EQ(s.outputBaud, 9600u);
  EXPECT_TRUE(s.twoStopBits);
  api.close(h);
}

std::vector<std::uint8_t> allByteValues(std::size_t repeat) {
  std::vector<std::uint8_t> v(256 * repeat);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

struct RawCase {
  const char* name;
  bool hardwareFlow;
};

class RawSetUp : public PtyPort, public testing::WithParamInterface<RawCase> {};

TEST_P(RawSetUp, EndsProcessingAndSoftwareFlowAndKeepsHardwareFlow) {
  pty.cookSlave(19200, GetParam().hardwareFlow);
  const Handle h = openCom3();
  const auto s = pty.slaveSettings();
  EXPECT_FALSE(s.outputProcessing);
  EXPECT_FALSE(s.canonical);
  EXPECT_FALSE(s.echo);
  EXPECT_FALSE(s.xonOutput);
  EXPECT_FALSE(s.xonInput);
  EXPECT_FALSE(s.xonAny);
  EXPECT_EQ(s.hardwareFlow, GetParam().hardwareFlow);
  EXPECT_EQ(s.outputBaud, 19200u);
  api.close(h);
}

INSTANTIATE_TEST_SUITE_P(Flow, RawSetUp,
                         testing::Values(RawCase{"HardwareFlowOff", false},
                                         RawCase{"HardwareFlowOn", true}),
                         CaseName());

// A Linux tty starts with XON/XOFF on, and there an XOFF from the far end
// stops our output. The port must take it as a byte like any other.
TEST_F(PtyPort, XoffFromTheFarEndDoesNotHoldTheOutput) {
  pty.cookSlave(9600, false);
  const Handle h = openCom3();
  const auto bytes = allByteValues(128);  // more than the line holds at once
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::stop_source stop;
  auto sent = talmir::testsupport::runBounded("sent", [&] {
    std::uint32_t written = 0;
    return api.write(h, bytes.data(), size, written, stop.get_token()) && written == size;
  });
  auto got = pty.readMaster(1024);
  EXPECT_EQ(got.size(), 1024u);
  const std::uint8_t xoff = 0x13;
  EXPECT_EQ(::write(pty.masterFd(), &xoff, 1), 1);
  // Taken as data it is there for the slave to read; taken as flow control
  // it never is.
  EXPECT_EQ(pty.readSlave(1), std::vector<std::uint8_t>{xoff});
  const auto rest = pty.readMaster(bytes.size() - got.size());
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, bytes);
  // Ends the write should the XOFF have held it, so that the test ends.
  stop.request_stop();
  EXPECT_TRUE(sent.get());
  api.close(h);
}

// Whatever the port went through while open, close gives the device back
// every setting it had before.
struct CloseCase {
  const char* name;
  bool hardwareFlow;
  std::function<void(PortApi&, Handle, const PtyPair&)> use;
};

class CloseRestores : public PtyPort, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRestores, TheSettingsTheDeviceHadBeforeOpen) {
  pty.cookSlave(4800, GetParam().hardwareFlow);
  const TermiosState before = pty.termiosState();
  const Handle h = openCom3();
  // Else nothing would show that anything was put back.
  ASSERT_NE(pty.termiosState(), before);
  GetParam().use(api, h, pty);
  ASSERT_TRUE(api.close(h));
  EXPECT_EQ(pty.termiosState(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, CloseRestores,
    testing::Values(
        CloseCase{"OpenedAndClosed", false, [](PortApi&, Handle, const PtyPair&) {}},
        CloseCase{"HardwareFlowOn", true, [](PortApi&, Handle, const PtyPair&) {}},
        CloseCase{"RateAndFramingChanged", false,
                  [](PortApi& a, Handle h, const PtyPair&) {
                    ASSERT_TRUE(a.setSettings(h, {115200, 8, Parity::None, true, StopBits::Two}));
                  }},
        CloseCase{"LineLeftFull", false,
                  [](PortApi&, Handle, const PtyPair& pty) { pty.fillBuffer(); }},
        CloseCase{"CharLeftWaiting", false,
                  [](PortApi& a, Handle h, const PtyPair& pty) {
                    pty.fillBuffer();
                    ASSERT_TRUE(a.transmitChar(h, 0x7E));
                  }}),
    CaseName());

TEST_F(PtyPort, SecondOpenOfTheSamePortFails) {
  const Handle h = openCom3();
  EXPECT_EQ(api.open("COM3"), kNoHandle);
  api.close(h);
  const Handle again = openCom3();
  EXPECT_NE(again, h);
  api.close(again);
}

TEST_F(PtyPort, UnmappedNameDoesNotOpen) {
  EXPECT_EQ(api.open("COM4"), kNoHandle);
  EXPECT_EQ(api.open(""), kNoHandle);
  EXPECT_EQ(api.describe("COM4"), "");
}

TEST_F(PtyPort, DescribeNamesTheDevice) { EXPECT_EQ(api.describe("COM3"), pty.slavePath()); }

struct BytesCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class BytesOnTheLine : public PtyPort, public testing::WithParamInterface<BytesCase> {};

TEST_P(BytesOnTheLine, ReachTheFarEndUnchanged) {
  const Handle h = openCom3();
  EXPECT_EQ(sendAndReceive(h, GetParam().bytes), GetParam().bytes);
  api.close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Data, BytesOnTheLine,
    testing::Values(BytesCase{"LineFeed", {0x0A}}, BytesCase{"CarriageReturnLineFeed", {0x0D, 0x0A}},
                    BytesCase{"ControlCharacters", {0x03, 0x04, 0x11, 0x13, 0x1A, 0x7F, 0xFF}},
                    BytesCase{"AllByteValues", allByteValues(1)},
                    BytesCase{"MoreThanTheBufferHolds", allByteValues(256)}),
    CaseName());

struct SettingsCase {
  const char* name;
  PortSettings settings;
  bool parityEnabled, parityOdd, parityStick;
};

class SettingsRoundTrip : public PtyPort, public testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsRoundTrip, ReachTheDeviceAndReadBack) {
  const Handle h = openCom3();
  const auto& c = GetParam();
  ASSERT_TRUE(api.setSettings(h, c.settings));
  PortSettings back;
  ASSERT_TRUE(api.getSettings(h, back));
  EXPECT_EQ(back, c.settings);
  const auto s = pty.slaveSettings();
  EXPECT_EQ(s.outputBaud, c.settings.baudRate);
  EXPECT_EQ(s.inputBaud, c.settings.baudRate);
  EXPECT_EQ(s.dataBits, c.settings.byteSize);
  EXPECT_EQ(s.parityEnabled, c.parityEnabled);
  EXPECT_EQ(s.parityOdd, c.parityOdd);
  EXPECT_EQ(s.parityStick, c.parityStick);
  EXPECT_EQ(s.parityCheck, c.settings.parityCheck);
  EXPECT_EQ(s.twoStopBits, c.settings.stopBits == StopBits::Two);
  api.close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SettingsRoundTrip,
    testing::Values(
        SettingsCase{"Rate1", {1, 8, Parity::None, false, StopBits::One}, false, false, false},
        SettingsCase{"Rate50TwoStopBits", {50, 8, Parity::None, false, StopBits::Two}, false, false, false},
        SettingsCase{"Rate110ParityCheck", {110, 8, Parity::None, true, StopBits::One}, false, false, false},
        SettingsCase{"Rate9600", {9600, 8, Parity::None, false, StopBits::One}, false, false, false},
        SettingsCase{"Rate12345", {12345, 8, Parity::None, false, StopBits::Two}, false, false, false},
        SettingsCase{"Rate115200", {115200, 8, Parity::None, false, StopBits::One}, false, false, false},
        SettingsCase{"Rate1777", {1777, 8, Parity::None, false, StopBits::One}, false, false, false}),
    CaseName());

struct RefusedCase {
  const char* name;
  PortSettings settings;
};

class RefusedSettings : public PtyPort, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSettings, FailAndLeaveThePortAsItWas) {
  pty.setSlave(4800, 8, false, true);
  const Handle h = openCom3();
  EXPECT_FALSE(api.setSettings(h, GetParam().settings));
  const auto s = pty.slaveSettings();
  EXPECT_EQ(s.outputBaud, 4800u);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_FALSE(s.parityEnabled);
  EXPECT_TRUE(s.twoStopBits);
  api.close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RefusedSettings,
    testing::Values(RefusedCase{"RateZero", {0, 8, Parity::None, false, StopBits::One}},
                    RefusedCase{"FourDataBits", {9600, 4, Parity::None, false, StopBits::One}},
                    RefusedCase{"NineDataBits", {9600, 9, Parity::None, false, StopBits::One}},
                    // A pseudo-terminal stores 8 data bits and no parity whatever it is
                    // given: the read-back sees that and the whole record is refused.
                    RefusedCase{"SevenDataBitsNotKept", {9600, 7, Parity::None, false, StopBits::One}},
                    RefusedCase{"EvenParityNotKept", {9600, 8, Parity::Even, false, StopBits::One}},
                    RefusedCase{"MarkParityNotKept", {9600, 8, Parity::Mark, false, StopBits::One}}),
    CaseName());

TEST_F(PtyPort, LinesOfAPseudoTerminalFailWithoutHarm) {
  const Handle h = openCom3();
  for (LineFunction f : {LineFunction::SetDtr, LineFunction::ClrDtr, LineFunction::SetRts,
                         LineFunction::ClrRts}) {
    EXPECT_FALSE(api.escape(h, f));
  }
  EXPECT_EQ(sendAndReceive(h, {0x55}), std::vector<std::uint8_t>{0x55});
  api.close(h);
}

TEST_F(PtyPort, TransmitCharSendsOneByte) {
  const Handle h = openCom3();
  ASSERT_TRUE(api.transmitChar(h, 0xA5));
  PortStatus st;
  ASSERT_TRUE(api.status(h, st));
  EXPECT_FALSE(st.txCharWaiting);
  EXPECT_EQ(st.outQueue, 0u);
  EXPECT_EQ(pty.readMaster(1), std::vector<std::uint8_t>{0xA5});
  api.close(h);
}

// A pseudo-terminal counts no queue; whether the far end has room is what
// tells that the output has gone.
TEST_F(PtyPort, StatusOfAPseudoTerminal) {
  const Handle h = openCom3();
  PortStatus st;
  ASSERT_TRUE(api.status(h, st));
  EXPECT_FALSE(st.queueReported);
  EXPECT_EQ(st.outQueue, 0u);
  EXPECT_TRUE(st.txEmpty);
  const std::size_t filled = pty.fillBuffer();
  ASSERT_TRUE(api.status(h, st));
  EXPECT_FALSE(st.txEmpty);
  EXPECT_EQ(pty.readMaster(filled).size(), filled);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    ASSERT_TRUE(api.status(h, st));
  } while (!st.txEmpty && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(st.txEmpty);
  api.close(h);
}

TEST_F(PtyPort, TransmitCharWaitsWhileTheLineIsFullThenGoes) {
  const Handle h = openCom3();
  const std::size_t filled = pty.fillBuffer();
  ASSERT_TRUE(api.transmitChar(h, 0xA5));
  PortStatus st;
  ASSERT_TRUE(api.status(h, st));
  EXPECT_TRUE(st.txCharWaiting);
  EXPECT_FALSE(api.transmitChar(h, 0x5A));  // one byte at a time

  EXPECT_EQ(pty.readMaster(filled).size(), filled);
  // The byte goes at one of the next status calls, once there is room.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    ASSERT_TRUE(api.status(h, st));
  } while (st.txCharWaiting && std::chrono::steady_clock::now() < deadline);
  EXPECT_FALSE(st.txCharWaiting);
  EXPECT_EQ(pty.readMaster(1), std::vector<std::uint8_t>{0xA5});
  api.close(h);
}

TEST_F(PtyPort, PurgeClearDropsTheWaitingChar) {
  const Handle h = openCom3();
  const std::size_t filled = pty.fillBuffer();
  ASSERT_TRUE(api.transmitChar(h, 0xA5));
  ASSERT_TRUE(api.purge(h, kPurgeTxClear));
  PortStatus st;
  ASSERT_TRUE(api.status(h, st));
  EXPECT_FALSE(st.txCharWaiting);
  // The clear drops the filler still in the port's queue (only what reached
  // the far end's buffer stays); what is left is filler only, and the next
  // byte follows it directly.
  const auto left = pty.readMaster(filled, std::chrono::milliseconds(1000));
  EXPECT_LT(left.size(), filled);
  EXPECT_EQ(std::count(left.begin(), left.end(), 0x00), static_cast<std::ptrdiff_t>(left.size()));
  ASSERT_TRUE(api.transmitChar(h, 0x3C));
  EXPECT_EQ(pty.readMaster(1), std::vector<std::uint8_t>{0x3C});
  api.close(h);
}

TEST_F(PtyPort, WaitEventNeedsAnArmedMask) {
  const Handle h = openCom3();
  unsigned events = 99;
  EXPECT_FALSE(api.waitEvent(h, events, {}));
  EXPECT_EQ(events, 0u);
  ASSERT_TRUE(api.setEventMask(h, kEventTxEmpty));
  EXPECT_TRUE(api.waitEvent(h, events, {}));
  EXPECT_EQ(events, kEventTxEmpty);
  api.close(h);
}

TEST_F(PtyPort, AbortBeforeACallDoesNotEndIt) {
  const Handle h = openCom3();
  ASSERT_TRUE(api.purge(h, kPurgeTxAbort | kPurgeTxClear));
  ASSERT_TRUE(api.purge(h, kPurgeTxAbort));
  EXPECT_EQ(sendAndReceive(h, {1, 2, 3}), (std::vector<std::uint8_t>{1, 2, 3}));
  ASSERT_TRUE(api.setEventMask(h, kEventTxEmpty));
  unsigned events = 0;
  EXPECT_TRUE(api.waitEvent(h, events, {}));
  api.close(h);
}

// Every call on a handle that is not open fails at once and reaches nothing.
// The device behind an open port, as the port's user sees it: here a link
// that stands for an adapter, as /dev/serial/by-id has them.
struct PresenceCase {
  const char* name;
  std::function<void(const std::string& link, PtyPair& pty, const PtyPair& other)> change;
  bool present;
};

class DevicePresence : public testing::TestWithParam<PresenceCase> {
 protected:
  DevicePresence() { std::filesystem::create_symlink(pty.slavePath(), link); }
  ~DevicePresence() override { std::filesystem::remove(link); }
  PtyPair pty;
  PtyPair other;
  std::string link = testing::TempDir() + "talmir-presence-" + std::to_string(::getpid());
  PortsEnv env{mapItem("COM3", link)};
};

TEST_P(DevicePresence, GoesWithTheLinkOrTheFarEnd) {
  const Handle h = env.ports().open("COM3");
  ASSERT_NE(h, kNoHandle);
  GetParam().change(link, pty, other);
  EXPECT_EQ(env.ports().present(h), GetParam().present);
  EXPECT_TRUE(env.ports().close(h));
  EXPECT_FALSE(env.ports().present(h));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DevicePresence,
    testing::Values(
        PresenceCase{"Untouched", [](const std::string&, PtyPair&, const PtyPair&) {}, true},
        // A pseudo-terminal still takes output then, but the user's port is gone.
        PresenceCase{"LinkRemoved",
                     [](const std::string& link, PtyPair&, const PtyPair&) { std::filesystem::remove(link); },
                     false},
        PresenceCase{"LinkToAnotherDevice",
                     [](const std::string& link, PtyPair&, const PtyPair& other) {
                       std::filesystem::remove(link);
                       std::filesystem::create_symlink(other.slavePath(), link);
                     },
                     false},
        PresenceCase{"FarEndClosed", [](const std::string&, PtyPair& pty, const PtyPair&) { pty.hangUp(); },
                     false}),
    CaseName());

struct StaleCallCase {
  const char* name;
  std::function<bool(PortApi&, Handle)> call;
};

const std::vector<StaleCallCase>& staleCalls() {
  static const std::vector<StaleCallCase> calls = {
      {"Close", [](PortApi& a, Handle h) { return a.close(h); }},
      {"GetSettings", [](PortApi& a, Handle h) { PortSettings s; return a.getSettings(h, s); }},
      {"SetSettings",
       [](PortApi& a, Handle h) {
         return a.setSettings(h, {300, 8, Parity::None, false, StopBits::One});
       }},
      {"Escape", [](PortApi& a, Handle h) { return a.escape(h, LineFunction::SetDtr); }},
      {"SetEventMask", [](PortApi& a, Handle h) { return a.setEventMask(h, kEventTxEmpty); }},
      {"WaitEvent", [](PortApi& a, Handle h) { unsigned e = 0; return a.waitEvent(h, e, {}); }},
      {"Watch",
       [](PortApi& a, Handle h) {
         return a.watch(h, PortApi::Clock::now() + std::chrono::seconds(1), {});
       }},
      {"Purge", [](PortApi& a, Handle h) { return a.purge(h, kPurgeTxAbort | kPurgeTxClear); }},
      {"Write",
       [](PortApi& a, Handle h) {
         const std::uint8_t b[3] = {7, 7, 7};
         std::uint32_t n = 99;
         const bool ok = a.write(h, b, 3, n, {});
         return ok || n != 0;
       }},
      {"TransmitChar", [](PortApi& a, Handle h) { return a.transmitChar(h, 7); }},
      {"Status", [](PortApi& a, Handle h) { PortStatus s; return a.status(h, s); }},
  };
  return calls;
}

class StaleHandle : public PtyPort, public testing::WithParamInterface<StaleCallCase> {};

TEST_P(StaleHandle, ClosedHandleNeverReachesTheNewPort) {
  const Handle old = openCom3();
  ASSERT_TRUE(api.close(old));
  // The new open most likely gets the old descriptor number again.
  const Handle now = openCom3();
  ASSERT_NE(now, old);
  ASSERT_TRUE(api.setSettings(now, {2400, 8, Parity::None, false, StopBits::One}));

  EXPECT_FALSE(GetParam().call(api, old));

  EXPECT_EQ(pty.masterBaud(), 2400u);
  EXPECT_EQ(sendAndReceive(now, {0x42}), std::vector<std::uint8_t>{0x42});
  api.close(now);
}

TEST_P(StaleHandle, UnknownHandlesFail) {
  EXPECT_FALSE(GetParam().call(api, kNoHandle));
  EXPECT_FALSE(GetParam().call(api, 4242));
}

INSTANTIATE_TEST_SUITE_P(Calls, StaleHandle, testing::ValuesIn(staleCalls()),
                         CaseName());


// A USB adapter's Stop leaves it at rate 0 (hung up); the next open keeps
// that rate as the port has it until the run sets its own.
TEST_F(PtyPort, APortAtRateZeroOpensAndTakesItsNextRate) {
  pty.setSlave(0, 8, false, false);
  const Handle h = openCom3();
  PortSettings found;
  ASSERT_TRUE(api.getSettings(h, found));
  EXPECT_EQ(found.baudRate, 0u);
  EXPECT_TRUE(api.setSettings(h, found));
  const PortSettings set{9600, 8, Parity::None, false, StopBits::One};
  ASSERT_TRUE(api.setSettings(h, set));
  // Going back to 0 would hang the line up: refused.
  EXPECT_FALSE(api.setSettings(h, found));
  ASSERT_TRUE(api.getSettings(h, found));
  EXPECT_EQ(found.baudRate, 9600u);
  EXPECT_TRUE(api.close(h));
}

}  // namespace
