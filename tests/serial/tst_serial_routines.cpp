// The serial routines on pseudo-terminals mapped to port names.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "serial/serial_port.h"
#include "tests/support/bounded_call.h"
#include "tests/support/port_holder.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"
#include "tests/support/case_name.h"

using namespace talmir;
using platform::kNoHandle;
using testsupport::mapItem;
using testsupport::PortHolder;
using testsupport::PortsEnv;
using testsupport::PtyPair;

namespace {

using talmir::testsupport::PrintTo;

// Pseudo-terminals behind some of the names COM1..COM16.
class MappedPorts {
 public:
  explicit MappedPorts(const std::vector<int>& numbers) {
    std::string map;
    for (int n : numbers) {
      ptys_.push_back(std::make_unique<PtyPair>());
      names_.push_back("COM" + std::to_string(n));
      map += (map.empty() ? "" : ";") + mapItem(names_.back(), ptys_.back()->slavePath());
    }
    env_ = std::make_unique<PortsEnv>(map);
  }
  PtyPair& pty(std::size_t i) { return *ptys_.at(i); }
  const std::vector<std::string>& names() const { return names_; }
  platform::PosixPorts& ports() { return env_->ports(); }
  // True when the port of `name` opens now, i.e. nobody holds it.
  bool isFree(const std::string& name) {
    const auto h = ports().open(name);
    if (h == kNoHandle) return false;
    ports().close(h);
    return true;
  }

 private:
  std::vector<std::unique_ptr<PtyPair>> ptys_;
  std::vector<std::string> names_;
  std::unique_ptr<PortsEnv> env_;
};

struct EnumCase {
  const char* name;
  std::vector<int> mapped;
};

class EnumPortsList : public testing::TestWithParam<EnumCase> {};

TEST_P(EnumPortsList, ListsMappedPortsAscendingAndLeavesNoneOpen) {
  MappedPorts ports(GetParam().mapped);
  std::vector<std::string> items;
  serial::EnumPorts(items);
  std::vector<std::string> expected;
  for (int n = 1; n <= 16; ++n) {
    for (int m : GetParam().mapped) {
      if (m == n) expected.push_back("COM" + std::to_string(n));
    }
  }
  EXPECT_EQ(items, expected);
  EXPECT_EQ(serial::PortHandle, kNoHandle);
  for (const auto& name : ports.names()) EXPECT_TRUE(ports.isFree(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Maps, EnumPortsList,
                         testing::Values(EnumCase{"Com3AndCom5", {3, 5}},
                                         EnumCase{"Com5MappedBeforeCom3", {5, 3}},
                                         EnumCase{"Com16Only", {16}},
                                         EnumCase{"Com1Com2Com16", {16, 1, 2}},
                                         EnumCase{"NoneMapped", {}}),
                         talmir::testsupport::CaseName());

TEST(EnumPorts, AppendsToTheList) {
  MappedPorts ports({4});
  std::vector<std::string> items{"earlier"};
  serial::EnumPorts(items);
  EXPECT_EQ(items, (std::vector<std::string>{"earlier", "COM4"}));
}

class HeldElsewhere : public testing::TestWithParam<PortHolder::Kind> {};

// The other program keeps its port as it set it: the probe at start-up and a
// start change none of its settings.
TEST_P(HeldElsewhere, IsNotListedDoesNotOpenAndKeepsItsSettings) {
  MappedPorts ports({3, 5});
  ports.pty(1).setSlave(4800, 7, true, true);
  const auto before = ports.pty(1).slaveSettings();
  PortHolder holder(ports.pty(1).slavePath(), GetParam());
  std::vector<std::string> items;
  serial::EnumPorts(items);
  EXPECT_EQ(items, std::vector<std::string>{"COM3"});
  EXPECT_EQ(serial::OpenPort("COM5"), 0);
  EXPECT_EQ(serial::PortHandle, kNoHandle);
  const auto after = ports.pty(1).slaveSettings();
  EXPECT_EQ(after.outputBaud, before.outputBaud);
  EXPECT_EQ(after.dataBits, before.dataBits);
  EXPECT_EQ(after.parityEnabled, before.parityEnabled);
  EXPECT_EQ(after.twoStopBits, before.twoStopBits);
  EXPECT_EQ(after.outputProcessing, before.outputProcessing);
  EXPECT_EQ(after.canonical, before.canonical);
  EXPECT_EQ(after.echo, before.echo);
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldElsewhere,
                         testing::Values(PortHolder::Kind::OtherDescription,
                                         PortHolder::Kind::ChildProcess,
                                         PortHolder::Kind::PlainChild),
                         [](const auto& row) { return PortHolder::Name(row.param); });

class OpenedPort : public testing::Test {
 protected:
  MappedPorts ports{{3, 5}};
  PtyPair& com3 = ports.pty(0);
};

TEST_F(OpenedPort, OpenOfTheOpenPortReopensIt) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  const auto first = serial::PortHandle.load();
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_NE(serial::PortHandle, first);
  EXPECT_NE(serial::PortHandle, kNoHandle);
  platform::PortSettings s;
  EXPECT_FALSE(ports.ports().getSettings(first, s));
  EXPECT_TRUE(ports.ports().getSettings(serial::PortHandle, s));
}

TEST_F(OpenedPort, OpenOfAnotherPortClosesTheFormer) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  ASSERT_EQ(serial::OpenPort("COM5"), 1);
  EXPECT_TRUE(ports.isFree("COM3"));
  EXPECT_FALSE(ports.isFree("COM5"));
}

struct FailedOpenCase {
  const char* name;
  const char* port;
};

class FailedOpen : public OpenedPort, public testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpen, LeavesNoPortOpen) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(serial::OpenPort(GetParam().port), 0);
  EXPECT_EQ(serial::PortHandle, kNoHandle);
  EXPECT_TRUE(ports.isFree("COM3"));
}

INSTANTIATE_TEST_SUITE_P(Names, FailedOpen,
                         testing::Values(FailedOpenCase{"Unmapped", "COM4"},
                                         FailedOpenCase{"Empty", ""},
                                         FailedOpenCase{"NotAPortName", "LPT1"}),
                         talmir::testsupport::CaseName());

struct FormerSettingsCase {
  const char* name;
  std::uint32_t baud;
  bool twoStopBits;
};

class OpenKeepsTheRate : public OpenedPort,
                         public testing::WithParamInterface<FormerSettingsCase> {};

TEST_P(OpenKeepsTheRate, AndSetsEightNoneOne) {
  com3.setSlave(GetParam().baud, 8, false, GetParam().twoStopBits);
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  const auto s = com3.slaveSettings();
  EXPECT_EQ(s.outputBaud, GetParam().baud);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_FALSE(s.parityEnabled);
  EXPECT_FALSE(s.parityCheck);
  EXPECT_FALSE(s.twoStopBits);
  EXPECT_EQ(serial::PortDCB.baudRate, GetParam().baud);
}

INSTANTIATE_TEST_SUITE_P(Former, OpenKeepsTheRate,
                         testing::Values(FormerSettingsCase{"Rate4800TwoStopBits", 4800, true},
                                         FormerSettingsCase{"Rate300", 300, false},
                                         FormerSettingsCase{"Rate115200TwoStopBits", 115200, true}),
                         talmir::testsupport::CaseName());

class SetDivisorRate : public OpenedPort, public testing::WithParamInterface<std::int32_t> {};

// A pseudo-terminal has no latch: it gets the integer quotient.
TEST_P(SetDivisorRate, ReachesThePortAsTheIntegerQuotient) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(GetParam())), 1);
  EXPECT_EQ(com3.masterBaud(), static_cast<std::uint32_t>(115200 / GetParam()));
  const auto s = com3.slaveSettings();
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_FALSE(s.parityEnabled);
  EXPECT_FALSE(s.twoStopBits);
}

INSTANTIATE_TEST_SUITE_P(Divisors, SetDivisorRate, testing::Values(65535, 46080, 7, 12, 3, 2, 1));

class BadDivisor : public OpenedPort, public testing::WithParamInterface<std::int32_t> {};

TEST_P(BadDivisor, IsRefusedAndTheRateStays) {
  com3.setSlave(2400, 8, false, false);
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(GetParam())), 0);
  EXPECT_EQ(com3.masterBaud(), 2400u);
}

INSTANTIATE_TEST_SUITE_P(Divisors, BadDivisor, testing::Values(0, -1, 65536));

TEST_F(OpenedPort, SetDivisorWithNoPortFails) {
  EXPECT_EQ(serial::SetRate(platform::PortRate::OfDivisor(12)), 0);
  EXPECT_EQ(serial::PortHandle, kNoHandle);
}

TEST_F(OpenedPort, ClosePortTwiceClosesOnce) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  serial::ClosePort();
  EXPECT_EQ(serial::PortHandle, kNoHandle);
  EXPECT_TRUE(ports.isFree("COM3"));
  serial::ClosePort();
  EXPECT_EQ(serial::PortHandle, kNoHandle);
}

TEST_F(OpenedPort, LinesFailOnAPseudoTerminalAndWithNoPort) {
  for (auto routine : {serial::SetDTR, serial::ClrDTR, serial::SetRTS, serial::ClrRTS}) {
    EXPECT_EQ(routine(), 0);
  }
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  for (auto routine : {serial::SetDTR, serial::ClrDTR, serial::SetRTS, serial::ClrRTS}) {
    EXPECT_EQ(routine(), 0);
  }
  EXPECT_NE(serial::PortHandle, kNoHandle);
}

TEST_F(OpenedPort, WaitTxEmptyWithNoPortFails) { EXPECT_EQ(serial::WaitTxEmpty(), 0); }

TEST_F(OpenedPort, WaitTxEmptyReturnsOnceTheLineIsEmpty) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(serial::WaitTxEmpty(), 1);
}

// The routine sets the event mask and then waits: two calls of the port
// layer. An abort ends the calls running when it comes, so one that falls
// between the two ends nothing, and a clear might empty the line before the
// wait begins. The test therefore aborts, without clearing, until the wait
// has ended: the line stays full, so nothing but an abort can end it, and it
// must report that it did not see the line empty.
TEST_F(OpenedPort, WaitTxEmptyIsEndedByAPurgeFromTheMainThread) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  const auto h = serial::PortHandle.load();
  com3.fillBuffer();
  auto wait = testsupport::runBounded("WaitTxEmpty", [] { return serial::WaitTxEmpty(); });
  const auto end = std::chrono::steady_clock::now() + testsupport::kCallDeadline;
  while (!wait.finishedWithin(std::chrono::milliseconds(5)) && std::chrono::steady_clock::now() < end) {
    ASSERT_TRUE(ports.ports().purge(h, platform::kPurgeTxAbort));
  }
  ASSERT_TRUE(wait.finishedWithin(std::chrono::seconds(0)));
  EXPECT_EQ(wait.get(), 0);
}

}  // namespace
