// talmir-cli asked for a frequency: the table solve prints, the setting send
// picks and puts on the line, and the targets both refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/port_api.h"
#include "serial/refused_rates.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/port_on_pty.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_ports.h"

namespace talmir::clitest {
namespace {

using testsupport::CaseName;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

const std::map<std::string, std::string> kNoPorts{{"TALMIR_PORTS", ""}, {"LC_ALL", "C"}};

// The table's rows after its heading and column names, split into words.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(table);
  std::string line;
  for (int skipped = 0; skipped < 2 && std::getline(lines, line); ++skipped) {
  }
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    rows.emplace_back();
    for (std::string word; words >> word;) rows.back().push_back(word);
  }
  return rows;
}

TEST(Solve, PlansForAChipNotPluggedIn) {
  const CliResult result = RunCli({"solve", "--freq", "38k", "--chip", "FT232R"}, kNoPorts);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("38000 Hz, duty 50 %, within 1 %, on FTDI FT232R:\n")) << result.out;
  const auto rows = Rows(result.out);
  ASSERT_FALSE(rows.empty());
  // 3,000,000 / 39.5 baud, 0x55: what only the chip's own rate makes.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"75949", "baud", "(own)", "0x55", "-", "37974.684", "-666.2", "clean,",
                                               "2", "bits", "50"}));
  EXPECT_LE(rows.size(), 10u);
}

// Both decimal separators, and the suffixes, read the same.
TEST(Solve, TakesEitherSeparatorAndTheSuffixes) {
  const CliResult comma = RunCli({"solve", "-f", "38,5k", "--duty", "30", "--chip", "ch340"}, kNoPorts);
  const CliResult point = RunCli({"solve", "--freq", "38.5 kHz", "--duty", "30 %", "--chip", "ch340"}, kNoPorts);
  const CliResult plain = RunCli({"solve", "--freq", "38500", "--duty", "30", "--chip", "ch340"}, kNoPorts);
  EXPECT_EQ(comma.exitCode, 0) << comma.err;
  EXPECT_EQ(comma.out, point.out);
  EXPECT_EQ(comma.out, plain.out);
  const CliResult mega = RunCli({"solve", "--freq", "0.0005M", "--tolerance", "5000ppm"}, kNoPorts);
  const CliResult units = RunCli({"solve", "--freq", "500", "--tolerance", "0.5%"}, kNoPorts);
  EXPECT_EQ(mega.exitCode, 0) << mega.err;
  EXPECT_EQ(mega.out, units.out);
}

// What the read-out shows once the best row is applied is the row's read-out.
TEST(Solve, BestRowIsWhatTheReadoutWillShow) {
  for (const char* freq : {"1k", "50", "4567,8", "0,3"}) {
    const CliResult result = RunCli({"solve", "--freq", freq, "--tolerance", "2"}, kNoPorts);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto rows = Rows(result.out);
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0][0], "divisor") << result.out;
    const CliResult readout =
        RunCli({"readout", "--c-locale", "--divisor", rows[0][1], "--pattern", rows[0][4]}, kNoPorts);
    EXPECT_EQ(readout.out.substr(0, readout.out.find(' ')), rows[0][5]) << freq;
  }
}

TEST(Solve, RefusesWhatNothingReachesWithTheNearest) {
  const CliResult result = RunCli({"solve", "--freq", "1M", "--chip", "16550"}, kNoPorts);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "talmir-cli: nothing comes to 1000000 Hz, duty 50 %, within 1 %, on 16550 UART; the nearest: divisor 1 "
            "(115200 baud), pattern 0x55: 57600.000 Hz, -942400.0 ppm, clean, 2 bits, duty 50 %\n");
}

// The examples of a frequency go by ';': with ',' between them, "38,5k"
// would read as two.
TEST(Solve, RefusalOfAFrequencyGivesExamplesThatReadAsOne) {
  const CliResult result = RunCli({"solve", "--freq", "0"}, kNoPorts);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "talmir-cli: --freq: 0 is no frequency above 0 and at most 100M (50; 38k; 38.5k or 38,5k; 1.5M)\n");
}

TEST(Solve, HelpNamesEveryChipWithoutBreakingAName) {
  const CliResult result = RunCli({"solve", "--help"}, kNoPorts);
  EXPECT_EQ(result.exitCode, 0);
  const std::size_t from = result.out.find("--chip takes ");
  ASSERT_NE(from, std::string::npos) << result.out;
  std::istringstream lines(result.out.substr(from));
  std::string joined;
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    EXPECT_LE(line.size(), 96u) << line;
    EXPECT_TRUE(line.ends_with(",") || line.ends_with(".")) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_TRUE(joined.starts_with("--chip takes 16550, ")) << joined;
  EXPECT_TRUE(joined.ends_with(".")) << joined;
  for (const char* chip : {"16550", "ft8u100ax", "ft8u232am", "ft232b", "ft2232c", "ft232r", "ft2232h", "ft4232h",
                           "ft232h", "ft-x", "cp2101", "cp2102", "cp2103", "cp2104", "cp2102n", "cp2108", "ch340",
                           "pl2303h", "pl2303hx", "pl2303hxd", "pl2303ta", "pl2303tb", "pl2303g"}) {
    const std::string name = std::string(" ") + chip;
    EXPECT_TRUE(joined.find(name + ",") != std::string::npos || joined.find(name + ".") != std::string::npos)
        << chip << " is not in: " << joined;
  }
}

struct FrequencyUsageCase {
  const char* name;
  Args args;
  const char* named;  // what the message must name
};

class FrequencyRefused : public ::testing::TestWithParam<FrequencyUsageCase> {};

TEST_P(FrequencyRefused, NamesTheArgument) {
  const CliResult result = RunCli(GetParam().args, kNoPorts);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find(GetParam().named), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyRefused,
    ::testing::Values(FrequencyUsageCase{"SolveWithoutFrequency", {"solve", "--chip", "ft232r"}, "--freq"},
                      FrequencyUsageCase{"FrequencyLetters", {"solve", "--freq", "fast"}, "--freq"},
                      FrequencyUsageCase{"FrequencyMilli", {"solve", "--freq", "5m"}, "--freq"},
                      FrequencyUsageCase{"DutyAll", {"solve", "--freq", "1k", "--duty", "100"}, "--duty"},
                      FrequencyUsageCase{"ToleranceTooWide", {"solve", "--freq", "1k", "--tolerance", "20%"}, "--tolerance"},
                      FrequencyUsageCase{"UnknownChip", {"solve", "--freq", "1k", "--chip", "ft232"}, "--chip"},
                      FrequencyUsageCase{"ChipWithPort", {"solve", "--freq", "1k", "--chip", "ft232r", "-p", "COM1"}, "--chip"},
                      FrequencyUsageCase{"SendFrequencyWithDivisor",
                                {"send", "-p", "COM1", "--single", "--freq", "1k", "--divisor", "5"}, "--freq"},
                      FrequencyUsageCase{"SendFrequencyWithBits",
                                {"send", "-p", "COM1", "--single", "--freq", "1k", "--bits", "10101010"}, "--freq"},
                      FrequencyUsageCase{"SendDutyWithoutFrequency", {"send", "-p", "COM1", "--single", "--duty", "20"},
                                "--duty"}),
    CaseName());

class FrequencyOnAPort : public PortOnPty {
 protected:
  CliResult Run(const Args& args) const {
    CliProcess::Setup setup = Setup(args);
    setup.env.emplace("LC_ALL", "C");
    return RunCli(setup);
  }
};

TEST_F(FrequencyOnAPort, SendsTheBestSettingAndSaysWhichItChose) {
  const CliResult result = Run({"send", "-p", "COM1", "--freq", "1k", "--tolerance", "0.2", "--duty", "20",
                                "--series", "3", "-q"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // 115200 / 23 with a five-bit period, one bit of it low.
  EXPECT_EQ(result.err,
            "talmir-cli: 1000 Hz, duty 20 %, within 0.2 %: divisor 23 (5008.696 baud), pattern 0xEF: 1001.739 Hz, "
            "+1739.1 ppm, clean, 5 bits, duty 20 %\n");
  ASSERT_TRUE(line.awaitBytes(3));
  EXPECT_EQ(line.receivedOnceQuiet(), Bytes(3, 0xEF));
  EXPECT_TRUE(PortFree());
}

TEST_F(FrequencyOnAPort, RefusesWhatNoDivisorReachesAndOpensNothing) {
  const CliResult result = Run({"send", "-p", "COM1", "--freq", "100k", "--single"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "talmir-cli: nothing COM1 takes comes to 100000 Hz, duty 50 %, within 1 %; the nearest: divisor 1 "
            "(115200 baud), pattern 0x55: 57600.000 Hz, -424000.0 ppm, clean, 2 bits, duty 50 %\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(line.received().empty());
}

// A stream's time is held against one frame at the divisor chosen: 230 /
// 115200 s = 1.997 ms at divisor 23, where divisor 1 would take 0.087 ms.
TEST_F(FrequencyOnAPort, StreamShorterThanAFrameAtTheChosenRateIsRefused) {
  const CliResult result = Run({"send", "-p", "COM1", "--freq", "1k", "--tolerance", "0.2", "--duty", "20",
                                "--stream", "--seconds", "0.001", "-q"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "talmir-cli: 1000 Hz, duty 20 %, within 0.2 %: divisor 23 (5008.696 baud), pattern 0xEF: 1001.739 Hz, "
            "+1739.1 ppm, clean, 5 bits, duty 20 %\n"
            "talmir-cli: --seconds 0.001 is shorter than one frame at divisor 23 (1.997 ms)\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(line.received().empty());
  EXPECT_TRUE(PortFree());
}

TEST_F(FrequencyOnAPort, StreamOfAFewFramesAtTheChosenRateRuns) {
  const CliResult result = Run({"send", "-p", "COM1", "--freq", "1k", "--tolerance", "0.2", "--duty", "20",
                                "--stream", "--seconds", "0.01", "-q"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(line.awaitBytes(1));
  const Bytes received = line.receivedOnceQuiet();
  EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](std::uint8_t b) { return b == 0xEF; }));
}

TEST_F(FrequencyOnAPort, PlansForThePortsDevice) {
  const CliResult result = Run({"solve", "-p", "COM1", "--freq", "4800"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with(
      "4800 Hz, duty 50 %, within 1 %, on COM1, a device that does not tell what rate it makes:\n"))
      << result.out;
  const auto rows = Rows(result.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"divisor", "12", "(9600", "baud)", "0x55", "4800.000", "4800.000",
                                               "0.0", "clean,", "2", "bits", "50"}));
}

// ---- A port that refuses rates, through the recording fake -------------------

// 1 kHz on a port that takes nothing above `refuseAbove` baud: the solver's
// table is 115200 / 23 (0x8C), / 58 (0x55), / 46 (0x2B), / 23 (0x0F).
class FrequencyOnAFake : public ::testing::Test {
 protected:
  void SetUp() override { platform::installPorts(&fake); }
  void TearDown() override {
    platform::installPorts(nullptr);
    serial::ForgetRefusedRates();
  }
  int Send(std::uint32_t refuseAbove) {
    testsupport::FakePorts::Device device;
    device.settings.baudRate = 300;
    device.refuseBaudAbove = refuseAbove;
    fake.addPort("COM1", device);
    const char* argv[] = {"talmir-cli", "send", "-p", "COM1", "--freq", "1k", "--series", "4"};
    std::ostringstream out, mistake;
    const cli::Parsed parsed = cli::ParseCommandLine(8, argv, out, mistake);
    EXPECT_TRUE(parsed.command) << mistake.str();
    return cli::RunSendAtFrequency(std::get<cli::SendCommand>(*parsed.command), err, false);
  }

  testsupport::FakePorts fake;
  std::ostringstream err;
};

const std::string kTried23 =
    "talmir-cli: 1000 Hz, duty 50 %, within 1 %: divisor 23 (5008.696 baud), pattern 0x8C: 1001.739 Hz, "
    "+1739.1 ppm, clean, 5 bits, duty 60 %\n";
const std::string kTried58 =
    "talmir-cli: COM1 refused it; the next: divisor 58 (1986.207 baud), pattern 0x55: 993.103 Hz, -6896.6 ppm, "
    "clean, 2 bits, duty 50 %\n";
const std::string kTried46 =
    "talmir-cli: COM1 refused it; the next: divisor 46 (2504.348 baud), pattern 0x2B: 1001.739 Hz, +1739.1 ppm, "
    "uneven, duty 50 %\n";
const std::string kRefused = "talmir-cli: COM1: Bad baud rate\n";

TEST_F(FrequencyOnAFake, ARefusedRateGivesWayToTheNextAndTheOneSentIsNamed) {
  EXPECT_EQ(Send(4800), cli::kExitSent) << err.str();
  EXPECT_EQ(err.str(), kTried23 + kRefused + kTried58);
  EXPECT_EQ(fake.written("COM1"), Bytes(4, 0x55));
  EXPECT_FALSE(fake.isOpen("COM1"));
}

// Each rate is tried once: the last row, at 115200 / 23 again, is not.
TEST_F(FrequencyOnAFake, EveryRateRefusedEndsWithTheRefusalAndNothingSent) {
  EXPECT_EQ(Send(1000), cli::kExitPortRefused);
  EXPECT_EQ(err.str(), kTried23 + kRefused + kTried58 + kRefused + kTried46 + kRefused);
  EXPECT_TRUE(fake.written("COM1").empty());
  EXPECT_FALSE(fake.isOpen("COM1"));
}

}  // namespace
}  // namespace talmir::clitest
