// The serial routines against the recording fake: which port calls they make,
// and what they do when the port refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/fake_ports.h"
#include "tests/support/program_state.h"
#include "serial/port_probe.h"
#include "serial/serial_port.h"
#include "tests/support/case_name.h"

using namespace talmir;
using testsupport::FakePorts;
using platform::kNoHandle;
using platform::Parity;
using platform::StopBits;
using Calls = std::vector<std::string>;

namespace {

using talmir::testsupport::PrintTo;

class SerialCalls : public testing::Test {
 protected:
  void SetUp() override {
    FakePorts::Device device;
    device.settings = {4800, 7, Parity::Even, true, StopBits::Two};
    fake.addPort("COM3", device);
    fake.addPort("COM5");
  }
  void changeCom3(void (*change)(FakePorts::Device&)) {
    FakePorts::Device d;
    d.settings = fake.settingsOf("COM3");
    change(d);
    fake.updatePort("COM3", d);
  }
  FakePorts fake;
  talmir::testsupport::ProgramState state{&fake};
};

TEST_F(SerialCalls, EnumPortsOpensAndClosesEachThatOpens) {
  std::vector<std::string> items;
  serial::EnumPorts(items);
  EXPECT_EQ(items, (std::vector<std::string>{"COM3", "COM5"}));
  Calls expected;
  for (int n = 1; n <= 16; ++n) {
    expected.push_back("open COM" + std::to_string(n));
    if (n == 3 || n == 5) expected.push_back("close COM" + std::to_string(n));
  }
  EXPECT_EQ(fake.calls(), expected);
  EXPECT_EQ(fake.openCount(), 0);
  EXPECT_EQ(serial::PortHandle, kNoHandle);
}

// Opens and closes of the probe: each port but the open one, in order.
Calls ProbeCalls(const std::string& open, const std::vector<int>& opening) {
  Calls calls;
  for (int n = 1; n <= 16; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (name == open) continue;
    calls.push_back("open " + name);
    if (std::find(opening.begin(), opening.end(), n) != opening.end()) calls.push_back("close " + name);
  }
  return calls;
}

TEST_F(SerialCalls, ProbePortsListsAsEnumPortsDoes) {
  FakePorts::Device busy;
  busy.openError = EBUSY;
  busy.description = "/dev/ttyUSB0";
  fake.addPort("COM7", busy);
  fake.clearCalls();
  std::vector<std::string> items;
  std::vector<serial::RefusedPort> refused;
  serial::ProbePorts(items, refused);
  EXPECT_EQ(items, (std::vector<std::string>{"COM3", "COM5"}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].name, "COM7");
  EXPECT_EQ(refused[0].error, EBUSY);
  EXPECT_EQ(fake.calls(), ProbeCalls("", {3, 5}));
  EXPECT_EQ(serial::PortHandle, kNoHandle);
}

TEST_F(SerialCalls, ProbePortsListsTheOpenPortWithoutTouchingIt) {
  ASSERT_EQ(serial::OpenPort("COM5"), 1);
  const platform::Handle open = serial::PortHandle;
  fake.clearCalls();
  std::vector<std::string> items;
  std::vector<serial::RefusedPort> refused;
  serial::ProbePorts(items, refused);
  EXPECT_EQ(items, (std::vector<std::string>{"COM3", "COM5"}));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(fake.calls(), ProbeCalls("COM5", {3}));
  EXPECT_EQ(serial::PortHandle, open);
  EXPECT_TRUE(fake.isOpen("COM5"));
  EXPECT_EQ(serial::Opening().name, "COM5");
}

TEST_F(SerialCalls, OpeningNamesTheOpenPort) {
  EXPECT_EQ(serial::Opening().name, "");
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(serial::Opening().name, "COM3");
  // Open although its settings could not be read: still the open port.
  FakePorts::Device broken;
  broken.failGetSettings = true;
  fake.updatePort("COM5", broken);
  EXPECT_EQ(serial::OpenPort("COM5"), 0);
  EXPECT_EQ(serial::Opening().name, "COM5");
  EXPECT_EQ(serial::OpenPort("COM9"), 0);
  EXPECT_EQ(serial::Opening().name, "");
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  serial::ClosePort();
  EXPECT_EQ(serial::Opening().name, "");
}

TEST_F(SerialCalls, OpenPortWritesBackTheRecordWithOnlyTheFramingChanged) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(fake.calls(), (Calls{"open COM3", "getSettings COM3", "setSettings 4800 8N1 COM3"}));
  EXPECT_EQ(fake.settingsOf("COM3"),
            (platform::PortSettings{4800, 8, Parity::None, false, StopBits::One}));
  EXPECT_EQ(serial::PortDCB, fake.settingsOf("COM3"));
}

TEST_F(SerialCalls, OpenPortClosesTheOpenPortFirst) {
  ASSERT_EQ(serial::OpenPort("COM5"), 1);
  fake.clearCalls();
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(fake.calls().front(), "close COM5");
  EXPECT_FALSE(fake.isOpen("COM5"));
}

struct RefusalCase {
  const char* name;
  void (*change)(FakePorts::Device&);
};

class OpenPortRefused : public SerialCalls, public testing::WithParamInterface<RefusalCase> {};

TEST_P(OpenPortRefused, ReturnsZeroButKeepsThePortOpen) {
  changeCom3(GetParam().change);
  EXPECT_EQ(serial::OpenPort("COM3"), 0);
  EXPECT_NE(serial::PortHandle, kNoHandle);
  EXPECT_TRUE(fake.isOpen("COM3"));
  // Until the next OpenPort or ClosePort the port is there for the lines.
  fake.clearCalls();
  serial::SetDTR();
  EXPECT_EQ(fake.calls(), Calls{"escape SetDtr COM3"});
  serial::ClosePort();
  EXPECT_FALSE(fake.isOpen("COM3"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, OpenPortRefused,
    testing::Values(RefusalCase{"SettingsUnreadable", [](FakePorts::Device& d) { d.failGetSettings = true; }},
                    RefusalCase{"SettingsRefused", [](FakePorts::Device& d) { d.refuseSettings = true; }}),
    talmir::testsupport::CaseName());

TEST_F(SerialCalls, OpenPortOfAPortHeldElsewhereLeavesNoneOpen) {
  ASSERT_EQ(serial::OpenPort("COM5"), 1);
  fake.holdElsewhere("COM3", true);
  EXPECT_EQ(serial::OpenPort("COM3"), 0);
  EXPECT_EQ(serial::PortHandle, kNoHandle);
  EXPECT_EQ(fake.openCount(), 0);
}

TEST_F(SerialCalls, SetDivisorReadsChangesTheRateAndWritesBack) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  fake.clearCalls();
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(65535)), 1);
  EXPECT_EQ(fake.calls(), (Calls{"getSettings COM3", "setSettings 1 8N1 COM3"}));
  EXPECT_EQ(fake.settingsOf("COM3").baudRate, 1u);
  EXPECT_EQ(fake.settingsOf("COM3").divisor, 65535u);
}

class SetDivisorNoCall : public SerialCalls, public testing::WithParamInterface<std::int32_t> {};

TEST_P(SetDivisorNoCall, DivisorOutOfRangeTouchesNothing) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  fake.clearCalls();
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(GetParam())), 0);
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(fake.settingsOf("COM3").baudRate, 4800u);
}

INSTANTIATE_TEST_SUITE_P(Divisors, SetDivisorNoCall, testing::Values(0, -1, 65536));

TEST_F(SerialCalls, SetDivisorWithNoPortMakesNoCall) {
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(12)), 0);
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(SerialCalls, RateTheDriverDoesNotApplyFails) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  changeCom3([](FakePorts::Device& d) { d.refuseBaudAbove = 57600; });
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(2)), 1);
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(1)), 0);
  EXPECT_EQ(fake.settingsOf("COM3").baudRate, 57600u);
  EXPECT_NE(serial::PortHandle, kNoHandle);
}

TEST_F(SerialCalls, ClosePortTwiceClosesOnce) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  fake.clearCalls();
  serial::ClosePort();
  serial::ClosePort();
  EXPECT_EQ(fake.calls(), Calls{"close COM3"});
  EXPECT_EQ(serial::PortHandle, kNoHandle);
}

struct LineCase {
  const char* name;
  int (*routine)();
  const char* call;
};

class LineRoutine : public SerialCalls, public testing::WithParamInterface<LineCase> {};

TEST_P(LineRoutine, MakesOneEscapeCallOnTheOpenPort) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  fake.clearCalls();
  EXPECT_EQ(GetParam().routine(), 1);
  EXPECT_EQ(fake.calls(), Calls{std::string(GetParam().call) + " COM3"});
}

TEST_P(LineRoutine, WithNoPortFailsOnTheNoneHandle) {
  EXPECT_EQ(GetParam().routine(), 0);
  EXPECT_EQ(fake.calls(), Calls{std::string(GetParam().call) + " <closed>"});
}

INSTANTIATE_TEST_SUITE_P(Lines, LineRoutine,
                         testing::Values(LineCase{"SetDTR", serial::SetDTR, "escape SetDtr"},
                                         LineCase{"ClrDTR", serial::ClrDTR, "escape ClrDtr"},
                                         LineCase{"SetRTS", serial::SetRTS, "escape SetRts"},
                                         LineCase{"ClrRTS", serial::ClrRTS, "escape ClrRts"}),
                         talmir::testsupport::CaseName());

TEST_F(SerialCalls, WaitTxEmptyArmsTheMaskThenWaits) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  fake.clearCalls();
  EXPECT_EQ(serial::WaitTxEmpty(), 1);
  EXPECT_EQ(fake.calls(), (Calls{"setEventMask 4 COM3", "waitEvent COM3"}));
}

TEST_F(SerialCalls, WaitTxEmptyWithNoPortStopsAtTheMask) {
  EXPECT_EQ(serial::WaitTxEmpty(), 0);
  EXPECT_EQ(fake.calls(), Calls{"setEventMask 4 <closed>"});
}

TEST_F(SerialCalls, ResetPortStateClosesAndClearsTheRecord) {
  fake.holdElsewhere("COM5", true);
  ASSERT_EQ(serial::OpenPort("COM5"), 0);
  EXPECT_EQ(serial::Opening().refusal.error, EBUSY);
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(serial::Opening().refusal.error, 0);
  serial::ResetPortState();
  EXPECT_EQ(serial::PortHandle, kNoHandle);
  EXPECT_EQ(serial::PortDCB, platform::PortSettings{});
  EXPECT_EQ(serial::Opening().name, "");
  EXPECT_EQ(fake.openCount(), 0);
}

}  // namespace
