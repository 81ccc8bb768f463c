// The POSIX port layer on pseudo-terminals: what opens, how the port is set
// up, what reaches the line, and handles that are no longer valid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <algorithm>

#include "tests/support/port_holder.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace fs = std::filesystem;
using namespace talmir::platform;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortHolder;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;

namespace {

class PtyPort : public testing::Test {
 protected:
  PtyPair pty;
  PortsEnv env{mapItem("COM3", pty.slavePath())};
  PosixPorts& api = env.ports();

  Handle openCom3() {
    const Handle h = api.open("COM3");
    EXPECT_NE(h, kNoHandle) << PosixPorts::lastErrorText();
    return h;
  }
  // Writes on another thread while this one reads, so writes larger than the
  // pty's buffer complete too.
  std::vector<std::uint8_t> sendAndReceive(Handle h, const std::vector<std::uint8_t>& bytes) {
    auto sent = std::async(std::launch::async, [&] {
      std::uint32_t written = 0;
      const bool ok = api.write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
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

class HeldPort : public testing::TestWithParam<PortHolder::Kind> {};

TEST_P(HeldPort, DoesNotOpenUntilReleased) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  {
    PortHolder holder(pty.slavePath(), GetParam());
    EXPECT_EQ(env.ports().open("COM3"), kNoHandle);
    EXPECT_EQ(PosixPorts::lastError(), EWOULDBLOCK);
  }
  // The failed open left nothing behind that would keep the port refused.
  const Handle h = env.ports().open("COM3");
  EXPECT_NE(h, kNoHandle);
  env.ports().close(h);
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldPort,
                         testing::Values(PortHolder::Kind::OtherDescription,
                                         PortHolder::Kind::ChildProcess),
                         [](const auto& row) { return PortHolder::Name(row.param); });

// Paths that are no terminal must open as no port and stay as they are.
struct NonTerminalCase {
  const char* name;
  std::function<std::string(const fs::path& dir)> make;  // returns the path to map
};

class NonTerminal : public testing::TestWithParam<NonTerminalCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("talmir-nonterm-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(NonTerminal, OpensAsNoPortAndIsLeftUnchanged) {
  const std::string path = GetParam().make(dir_);
  std::error_code ec;
  const bool regular = fs::is_regular_file(path, ec);
  const auto sizeBefore = regular ? fs::file_size(path) : 0;
  PortsEnv env(mapItem("COM1", path));
  EXPECT_EQ(env.ports().open("COM1"), kNoHandle);
  if (regular) {
    EXPECT_EQ(fs::file_size(path), sizeBefore);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "not a port");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NonTerminal,
    testing::Values(NonTerminalCase{"RegularFile",
                                    [](const fs::path& dir) {
                                      const auto p = dir / "file";
                                      std::ofstream(p) << "not a port\n";
                                      return p.string();
                                    }},
                    NonTerminalCase{"DevNull", [](const fs::path&) { return std::string("/dev/null"); }},
                    NonTerminalCase{"Directory", [](const fs::path& dir) { return dir.string(); }},
                    NonTerminalCase{"Missing",
                                    [](const fs::path& dir) { return (dir / "none").string(); }}),
    [](const auto& row) { return std::string(row.param.name); });

struct BytesCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> allByteValues(std::size_t repeat) {
  std::vector<std::uint8_t> v(256 * repeat);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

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
    [](const auto& row) { return std::string(row.param.name); });

struct SettingsCase {
  const char* name;
  PortSettings settings;
  bool parityEnabled, parityOdd, parityStick;
};

class SettingsRoundTrip : public PtyPort, public testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsRoundTrip, ReachTheDeviceAndReadBack) {
  const Handle h = openCom3();
  const auto& c = GetParam();
  ASSERT_TRUE(api.setSettings(h, c.settings)) << PosixPorts::lastErrorText();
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
    [](const auto& row) { return std::string(row.param.name); });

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
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PtyPort, LinesOfAPseudoTerminalFailWithoutHarm) {
  const Handle h = openCom3();
  for (LineFunction f : {LineFunction::SetDtr, LineFunction::ClrDtr, LineFunction::SetRts,
                         LineFunction::ClrRts}) {
    EXPECT_FALSE(api.escape(h, f));
    EXPECT_EQ(PosixPorts::lastError(), ENOTTY);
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
  // The clear may drop filler too; what is left is filler only, and the next
  // byte follows it directly.
  const auto left = pty.readMaster(filled, std::chrono::milliseconds(1000));
  EXPECT_LE(left.size(), filled);
  EXPECT_EQ(std::count(left.begin(), left.end(), 0x00), static_cast<std::ptrdiff_t>(left.size()));
  ASSERT_TRUE(api.transmitChar(h, 0x3C));
  EXPECT_EQ(pty.readMaster(1), std::vector<std::uint8_t>{0x3C});
  api.close(h);
}

TEST_F(PtyPort, WaitEventNeedsAnArmedMask) {
  const Handle h = openCom3();
  unsigned events = 99;
  EXPECT_FALSE(api.waitEvent(h, events));
  EXPECT_EQ(events, 0u);
  ASSERT_TRUE(api.setEventMask(h, kEventTxEmpty));
  EXPECT_TRUE(api.waitEvent(h, events));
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
  EXPECT_TRUE(api.waitEvent(h, events));
  api.close(h);
}

// Every call on a handle that is not open fails at once and reaches nothing.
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
      {"WaitEvent", [](PortApi& a, Handle h) { unsigned e = 0; return a.waitEvent(h, e); }},
      {"Purge", [](PortApi& a, Handle h) { return a.purge(h, kPurgeTxAbort | kPurgeTxClear); }},
      {"Write",
       [](PortApi& a, Handle h) {
         const std::uint8_t b[3] = {7, 7, 7};
         std::uint32_t n = 99;
         const bool ok = a.write(h, b, 3, n);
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
  EXPECT_EQ(PosixPorts::lastError(), EBADF);

  EXPECT_EQ(pty.masterBaud(), 2400u);
  EXPECT_EQ(sendAndReceive(now, {0x42}), std::vector<std::uint8_t>{0x42});
  api.close(now);
}

TEST_P(StaleHandle, UnknownHandlesFail) {
  EXPECT_FALSE(GetParam().call(api, kNoHandle));
  EXPECT_FALSE(GetParam().call(api, 4242));
}

INSTANTIATE_TEST_SUITE_P(Calls, StaleHandle, testing::ValuesIn(staleCalls()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
