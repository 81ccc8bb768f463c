// send --baud and --freq at a rate of the chip's own, on a pseudo-terminal
// that the program sees as an FT232R: its /sys/class/tty is a folder of the
// test's (cli_process.h), in which the pty's tty is that adapter. A pty
// stores any rate exactly, so the rate the run set is read at the far end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/far_end.h"
#include "tests/cli/port_on_pty.h"
#include "tests/support/adapter_sysfs.h"

namespace talmir::clitest {
namespace {

using Args = std::vector<std::string>;

class OwnRateOnAnAdapter : public PortOnPty {
 protected:
  CliProcess::Setup Setup(const Args& args) const {
    CliProcess::Setup setup = PortOnPty::Setup(args);
    setup.env.emplace("LC_ALL", "C");
    setup.sysfsTty = sysfs.tty().string();
    return setup;
  }
  CliResult Run(const Args& args) const { return RunCli(Setup(args)); }

  // The rate the far end sees while a stream of `args` runs.
  std::uint32_t RateWhileStreaming(Args args, std::string& err) {
    for (const char* more : {"--stream", "--seconds", "1", "-q"}) args.push_back(more);
    CliProcess program(Setup(args));
    const bool sending = line.awaitBytes(1);
    const std::uint32_t rate = line.baud();
    const CliResult result = program.Wait();
    err = result.err;
    EXPECT_TRUE(sending) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return rate;
  }

  testsupport::AdapterSysfs sysfs{std::filesystem::path(line.slavePath()).filename()};
};

class OwnBaud : public OwnRateOnAnAdapter, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(OwnBaud, SetsTheChipsOwnRate) {
  std::string err;
  EXPECT_EQ(RateWhileStreaming({"send", "-p", "COM1", "--baud", std::to_string(GetParam())}, err), GetParam());
  EXPECT_EQ(err, "");
}

// 3,000,000 / 1, / 3 and / 39.5.
INSTANTIATE_TEST_SUITE_P(Rates, OwnBaud, ::testing::Values(3'000'000u, 1'000'000u, 75'949u));

TEST_F(OwnRateOnAnAdapter, FreqSendsTheChipsOwnRateWhereItComesNearest) {
  std::string err;
  EXPECT_EQ(RateWhileStreaming({"send", "-p", "COM1", "--freq", "38k"}, err), 75'949u);
  EXPECT_EQ(err,
            "talmir-cli: 38000 Hz, duty 50 %, within 1 %: 75949 baud (own), pattern 0x55: 37974.684 Hz, -666.2 ppm, "
            "clean, 2 bits, duty 50 %\n");
}

TEST_F(OwnRateOnAnAdapter, ARateTheChipDoesNotMakeIsRefusedWithTheNearest) {
  const CliResult result = Run({"send", "-p", "COM1", "--baud", "3500000", "--single"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "talmir-cli: --baud 3500000: COM1 (FTDI FT232R) does not make that rate; the nearest it makes: "
            "3000000 baud\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(line.received().empty());
}

// Without the adapter's folder the pty is a device of unknown kind.
TEST(OwnRateOnAPortOfUnknownKind, IsRefusedWithTheDivisorsNearest) {
  FarEnd line;
  const CliResult fast = RunCli({"send", "-p", "COM1", "--baud", "3000000", "--single"},
                                {{"TALMIR_PORTS", "COM1=" + line.slavePath()}});
  EXPECT_EQ(fast.exitCode, 2);
  EXPECT_EQ(fast.err, "talmir-cli: --baud 3000000: COM1 takes 115200 / divisor only; the fastest: 1 (115200 baud)\n");
  const CliResult between = RunCli({"send", "-p", "COM1", "--baud", "75949", "--single"},
                                   {{"TALMIR_PORTS", "COM1=" + line.slavePath()}});
  EXPECT_EQ(between.exitCode, 2);
  EXPECT_NE(between.err.find("COM1 takes 115200 / divisor only; no divisor gives 75949 baud"), std::string::npos)
      << between.err;
  EXPECT_TRUE(line.received().empty());
}

}  // namespace
}  // namespace talmir::clitest
