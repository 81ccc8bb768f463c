// talmir-cli send --break: as a user runs it on a pseudo-terminal (what
// reaches the line, how Stop ends a long break), its mistakes, and a train's
// breaks counted through the recording fake.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/port_api.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/port_on_pty.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_ports.h"

namespace talmir::clitest {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;
using std::chrono::milliseconds;
using Args = std::vector<std::string>;

class BreakPort : public PortOnPty {
 protected:
  CliProcess::Setup Setup(const Args& options) const {
    Args args{"send", "--port", "COM1"};
    args.insert(args.end(), options.begin(), options.end());
    return PortOnPty::Setup(args);
  }
};

// Three breaks of 10 ms with 20 ms between: the run lasts them all, and
// no byte reaches the line, before, between or after.
TEST_F(BreakPort, TrainHoldsEachBreakAndSendsNoFrame) {
  const CliResult result = RunCli(Setup({"--break", "10ms", "--series", "3", "--gap", "20"}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_GE(result.ran, milliseconds(3 * 10 + 2 * 20));
  EXPECT_TRUE(line.receivedOnceQuiet().empty());
  EXPECT_TRUE(PortFree());
}

struct StopCase {
  const char* name;
  int signal;
  int exitCode;
};

class BreakStopped : public BreakPort, public ::testing::WithParamInterface<StopCase> {};

// A break of an hour ends at the signal: the port is let go, its lock too.
TEST_P(BreakStopped, LongBreakEndsAtTheSignal) {
  CliProcess program(Setup({"--break", "3600s"}));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (PortFree() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_FALSE(PortFree());
  program.Signal(GetParam().signal);
  const CliResult result = program.Wait(std::chrono::seconds(10));
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(PortFree());
}

INSTANTIATE_TEST_SUITE_P(Cases, BreakStopped,
                         ::testing::Values(StopCase{"Interrupted", SIGINT, 130},
                                           StopCase{"Terminated", SIGTERM, 143}),
                         CaseName());

struct UsageCase {
  const char* name;
  Args options;       // after "send --port COM1"
  const char* named;  // what the message must name
};

class BreakRefused : public BreakPort, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BreakRefused, NamesTheArgumentAndTouchesNoPort) {
  const CliResult result = RunCli(Setup(GetParam().options));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find(GetParam().named), std::string::npos) << result.err;
  EXPECT_TRUE(PortFree());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BreakRefused,
    ::testing::Values(
        UsageCase{"Zero", {"--break", "0ms"}, "--break"},
        UsageCase{"Negative", {"--break", "-5ms"}, "--break"},
        UsageCase{"UnknownUnit", {"--break", "5min"}, "--break"},
        UsageCase{"SpaceBeforeUnit", {"--break", "5 ms"}, "--break"},
        UsageCase{"TwoSeparators", {"--break", "1,2.5ms"}, "--break"},
        UsageCase{"NoDigitBeforeThePoint", {"--break", ",5ms"}, "--break"},
        UsageCase{"NoDigitAfterThePoint", {"--break", "5.ms"}, "--break"},
        UsageCase{"UnitAlone", {"--break", "ms"}, "--break"},
        UsageCase{"AboveAnHour", {"--break", "3601s"}, "--break"},
        UsageCase{"Twice", {"--break", "5ms", "--break", "6ms"}, "--break"},
        UsageCase{"WithSingle", {"--break", "5ms", "--single"}, "--single"},
        UsageCase{"WithStream", {"--break", "5ms", "--stream"}, "--stream"},
        UsageCase{"WithDivisor", {"--break", "5ms", "--divisor", "12"}, "--divisor"},
        UsageCase{"WithBaud", {"--break", "5ms", "--baud", "9600"}, "--baud"},
        UsageCase{"WithPattern", {"--break", "5ms", "--pattern", "0x0F"}, "--pattern"},
        UsageCase{"WithBits", {"--break", "5ms", "--bits", "11110000"}, "--bits"},
        UsageCase{"WithFrequency", {"--break", "5ms", "--freq", "1k"}, "--freq"},
        UsageCase{"SeriesOfNone", {"--break", "5ms", "--series", "0"}, "--series"},
        UsageCase{"GapWithoutSeries", {"--break", "5ms", "--gap", "5ms"}, "--gap"},
        UsageCase{"GapWithoutBreak", {"--series", "5", "--gap", "5ms"}, "--gap"},
        UsageCase{"GapZero", {"--break", "5ms", "--series", "2", "--gap", "0"}, "--gap"},
        UsageCase{"SingleWithSeries", {"--single", "--series", "5"}, "--single"}),
    CaseName());

// ---- Through the recording fake ---------------------------------------------

class FakeBreak : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.addPort("COM1");
    platform::installPorts(&fake);
  }
  void TearDown() override { platform::installPorts(nullptr); }
  cli::SendCommand Parsed(const Args& options) {
    Args args{"talmir-cli", "send", "--port", "COM1"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out, mistake;
    const cli::Parsed parsed = cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, mistake);
    EXPECT_TRUE(parsed.command) << mistake.str();
    return parsed.command ? std::get<cli::SendCommand>(*parsed.command) : cli::SendCommand{};
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : fake.calls()) n += c == call;
    return n;
  }

  testsupport::FakePorts fake;
  std::ostringstream err;
};

TEST_F(FakeBreak, TrainSetsAndClearsEachBreakWithTheGapBetween) {
  const cli::SendCommand command = Parsed({"--break", "800us", "--series", "7", "--gap", "0,5ms"});
  EXPECT_EQ(command.breakLength, std::chrono::microseconds(800));
  EXPECT_EQ(command.gap, std::chrono::microseconds(500));
  EXPECT_EQ(cli::RunSendBreak(command, err), cli::kExitSent) << err.str();
  EXPECT_EQ(Count("break on COM1"), 7);
  EXPECT_EQ(Count("break off COM1"), 7);
  // A watch holds each break, and one more each gap between two.
  EXPECT_EQ(Count("watch COM1"), 7 + 6);
  std::vector<std::string> breaks;
  for (const std::string& c : fake.calls())
    if (c.starts_with("break")) breaks.push_back(c);
  for (std::size_t i = 0; i < breaks.size(); ++i)
    EXPECT_EQ(breaks[i], i % 2 == 0 ? "break on COM1" : "break off COM1") << i;
  EXPECT_FALSE(fake.inBreak("COM1"));
  EXPECT_FALSE(fake.isOpen("COM1"));
}

TEST_F(FakeBreak, OneBreakWithoutSeriesAndTheGapItsLength) {
  const cli::SendCommand command = Parsed({"--break", "2"});
  EXPECT_EQ(command.breakLength, milliseconds(2));
  EXPECT_EQ(cli::RunSendBreak(command, err), cli::kExitSent) << err.str();
  EXPECT_EQ(Count("break on COM1"), 1);
  EXPECT_EQ(Parsed({"--break", "1.5s", "--series", "2"}).gap, milliseconds(1500));
}

TEST_F(FakeBreak, PortThatRefusesTheBreakIsAPortThatStopped) {
  testsupport::FakePorts::Device refusing;
  refusing.refuseBreak = true;
  fake.addPort("COM1", refusing);
  EXPECT_EQ(cli::RunSendBreak(Parsed({"--break", "5ms", "--series", "3"}), err), cli::kExitPortStopped);
  EXPECT_EQ(err.str(), "talmir-cli: COM1: Port does not send a break\n");
  EXPECT_EQ(Count("break on COM1"), 1);
  EXPECT_FALSE(fake.isOpen("COM1"));
}

}  // namespace
}  // namespace talmir::clitest
