// talmir-cli run as a user runs it, on pseudo-terminals mapped as ports:
// what reaches the line, what it says and how it ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/one_line.h"
#include "line/pulse_count.h"
#include "line/readout.h"
#include "platform/linux/uucp_lock.h"
#include "serial/port_error.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/far_end.h"
#include "tests/cli/port_on_pty.h"
#include "tests/support/case_name.h"
#include "tests/support/port_holder.h"
#include "tests/support/readout_cases.h"
#include "tests/support/temp_dir.h"

namespace talmir::clitest {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;
using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// Frames of ten bits that `baud` finishes in `time`.
std::int64_t FramesIn(std::chrono::steady_clock::duration time, std::int64_t baud) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time).count() * baud / 10'000'000'000LL;
}

// Terminal settings as a program sets them: the modes, the control
// characters and the rate.
::testing::AssertionResult SameSettings(const termios& was, const termios& is) {
  if (was.c_iflag == is.c_iflag && was.c_oflag == is.c_oflag && was.c_cflag == is.c_cflag &&
      was.c_lflag == is.c_lflag && std::memcmp(was.c_cc, is.c_cc, sizeof was.c_cc) == 0 &&
      ::cfgetospeed(&was) == ::cfgetospeed(&is) && ::cfgetispeed(&was) == ::cfgetispeed(&is))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "lflag 0x" << was.c_lflag << " became 0x" << is.c_lflag
                                       << ", cflag 0x" << was.c_cflag << " became 0x" << is.c_cflag;
}

bool OneLineEndingInNewline(const std::string& text) {
  return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

class OnePort : public PortOnPty {
 protected:
  // The reason for a port that `holder`, a child of this test, has open.
  static std::string HeldBy(const testsupport::PortHolder& holder) {
    return "Device or resource busy: open in process " + std::to_string(holder.pid()) +
           " (tst_cli). Another program has the port open.";
  }
  // Nothing more arrives: a short wait for a byte that must not come.
  bool NothingFollows(std::size_t received) const {
    std::this_thread::sleep_for(milliseconds(200));
    return line.received().size() == received;
  }
};

// ---- What reaches the line -------------------------------------------------

struct SendCase {
  const char* name;
  Args options;  // after "send --port COM1"
  std::size_t frames;
  std::uint8_t byte;
};

class Sends : public OnePort, public ::testing::WithParamInterface<SendCase> {};

TEST_P(Sends, PutsExactlyItsFramesOnTheLine) {
  Args args{"send", "--port", "COM1"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const CliResult result = Run(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(line.awaitBytes(GetParam().frames));
  EXPECT_EQ(line.received(), Bytes(GetParam().frames, GetParam().byte));
  EXPECT_TRUE(NothingFollows(GetParam().frames));
  EXPECT_TRUE(PortFree());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sends,
    ::testing::Values(
        // A newline: the raw port must not make two bytes of it.
        SendCase{"Series100", {"--series", "100", "--pattern", "0x0A"}, 100, 0x0A},
        SendCase{"SeriesAt9600FromBits", {"--baud", "9600", "--bits", "11110000", "--series", "20"}, 20, 0x0F},
        SendCase{"SingleWithLinesRaised", {"--single", "--pattern", "195", "--dtr", "on", "--rts", "on"}, 1, 0xC3},
        SendCase{"LongestSeriesDefaults", {"--series", "9999", "--quiet"}, 9999, 0x55},
        // Leading zeros, as the window's field shows the divisor, are decimal.
        SendCase{"ShortDivisorWithLeadingZeros", {"-d", "00009", "--series", "5", "-q"}, 5, 0x55},
        SendCase{"ShortBaud", {"-b", "9600", "--series", "3"}, 3, 0x55}),
    CaseName());

TEST_F(OnePort, TimedStreamEndsByItself) {
  const CliResult result =
      Run({"send", "--port", "COM1", "--divisor", "00012", "--pattern", "0x33", "--stream", "--seconds", "0.5"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_GE(result.ran, milliseconds(500));
  const Bytes received = line.receivedOnceQuiet();
  // At 9600 half a second is 480 frames; the paced stream runs a few ahead.
  EXPECT_GT(received.size(), 100u);
  EXPECT_LE(static_cast<std::int64_t>(received.size()), FramesIn(result.ran, 9600) + 16);
  EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](std::uint8_t b) { return b == 0x33; }));
  EXPECT_TRUE(NothingFollows(received.size()));
  EXPECT_TRUE(PortFree());
}

// A far end slower than the line: a pseudo-terminal holds what it has not
// read yet, beyond its reader's 4 KB, in the kernel's buffers between the
// two sides. A series that has ended must leave it there, and so must the
// close.
TEST(SlowFarEnd, GetsEverySeriesFrameOnceItReads) {
  const testsupport::TempDir locks("cli-lock");
  FarEnd line(FarEnd::Reading::Later);
  const CliResult result = RunCli({{"send", "--port", "COM1", "--series", "9999", "--pattern", "0x3C"},
                                   {{"TALMIR_PORTS", "COM1=" + line.slavePath()}},
                                   false,
                                   locks.path().string(),
                                   {},
                                   {}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  line.startReading();
  EXPECT_EQ(line.receivedOnceQuiet(), Bytes(9999, 0x3C));
}

// ---- Signals are Stop ------------------------------------------------------

struct SignalCase {
  const char* name;
  const char* mode;  // "--series 9999" or "--stream"
  int signal;
  int exitCode;
};

class Signalled : public OnePort, public ::testing::WithParamInterface<SignalCase> {};

// At 300 baud the series would take 333 s: it ends at the signal, with what
// Stop lets through (a pseudo-terminal has taken the whole series at once;
// the stream, paced on the clock, only what the line had time for), and
// leaves the port as Stop does: its settings as before the run, no lock.
TEST_P(Signalled, StopsAtOnceAndEndsWithTheSignalsStatus) {
  Args args{"send", "--port", "COM1", "--divisor", "384", "--pattern", "0xF0"};
  args.push_back(GetParam().mode);
  if (args.back() == "--series") args.push_back("9999");
  const termios before = line.settings();
  CliProcess program(Setup(args));
  ASSERT_TRUE(line.awaitBytes(1));
  // The run holds the port: raw at 300 baud, locked.
  EXPECT_FALSE(SameSettings(before, line.settings()));
  EXPECT_FALSE(PortFree());
  const auto signalled = std::chrono::steady_clock::now();
  program.Signal(GetParam().signal);
  const CliResult result = program.Wait();
  const auto toEnd = std::chrono::steady_clock::now() - signalled;
  RecordProperty("ms_from_signal_to_exit",
                 static_cast<int>(std::chrono::duration_cast<milliseconds>(toEnd).count()));
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
  EXPECT_EQ(result.err, "");
  // Far below the series' own 333 s: nothing waited for the line.
  EXPECT_LT(toEnd, std::chrono::seconds(5));
  const Bytes received = line.receivedOnceQuiet();
  EXPECT_LE(received.size(), 9999u);
  if (std::string(GetParam().mode) == "--stream") {
    EXPECT_LE(static_cast<std::int64_t>(received.size()), FramesIn(result.ran, 300) + 4);
  }
  EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](std::uint8_t b) { return b == 0xF0; }));
  EXPECT_TRUE(NothingFollows(received.size()));
  EXPECT_TRUE(PortFree());
  EXPECT_TRUE(SameSettings(before, line.settings()));
}

INSTANTIATE_TEST_SUITE_P(Cases, Signalled,
                         ::testing::Values(SignalCase{"SeriesInterrupted", "--series", SIGINT, 130},
                                           SignalCase{"StreamInterrupted", "--stream", SIGINT, 130},
                                           SignalCase{"StreamTerminated", "--stream", SIGTERM, 143},
                                           SignalCase{"SeriesHungUp", "--series", SIGHUP, 129},
                                           SignalCase{"StreamHungUp", "--stream", SIGHUP, 129},
                                           SignalCase{"StreamLosesItsReader", "--stream", SIGPIPE, 141},
                                           SignalCase{"SeriesQuit", "--series", SIGQUIT, 131}),
                         CaseName());

// ---- Mistakes on the command line ------------------------------------------

struct UsageCase {
  const char* name;
  Args args;
  const char* named;  // what the message must name
};

class Refused : public OnePort, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Refused, NamesTheArgumentAndTouchesNoPort) {
  const CliResult result = Run(GetParam().args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(OneLineEndingInNewline(result.err)) << result.err;
  EXPECT_NE(result.err.find(GetParam().named), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(NothingFollows(0));
}

const Args kSend{"send", "--port", "COM1"};
Args Send(Args more) {
  Args args = kSend;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "subcommand"},
        UsageCase{"UnknownCommand", {"sned"}, "sned"},
        UsageCase{"UnknownOption", Send({"--single", "--loud"}), "--loud"},
        // An argument no command takes is named before what is missing or wrong.
        UsageCase{"UnknownOptionBeforeNoPort", {"send", "--bogus"},
                  "--bogus is no option of talmir-cli send (talmir-cli send --help lists them)"},
        UsageCase{"UnknownOptionBeforeNoCommand", {"-x"}, "-x is no option of talmir-cli (talmir-cli --help lists them)"},
        UsageCase{"UnknownOptionBeforeAWrongValue", Send({"--series", "ten", "--loud"}),
                  "--loud is no option of talmir-cli send"},
        UsageCase{"OtherCommandsOption", {"solve", "--stream"}, "--stream is no option of talmir-cli solve"},
        UsageCase{"UnknownArgumentBeforeNoMode", Send({"extra"}), "extra is no argument of talmir-cli send"},
        UsageCase{"NoPort", {"send", "--single"}, "--port"},
        UsageCase{"PortBeyondSixteen", {"send", "--port", "COM17", "--single"}, "--port"},
        UsageCase{"PortZero", {"send", "--port", "COM0", "--single"}, "--port"},
        UsageCase{"PortLeadingZero", {"send", "--port", "COM01", "--single"}, "--port"},
        UsageCase{"PortAsRelativePath", {"send", "--port", "ttyUSB0", "--single"}, "--port"},
        UsageCase{"NoMode", Send({}), "--single"},
        UsageCase{"TwoModes", Send({"--single", "--stream"}), "--single excludes --stream"},
        UsageCase{"ModeTwice", Send({"--single", "--single"}), "--single"},
        UsageCase{"SeriesTwice", Send({"--series", "5", "--series", "6"}), "--series"},
        UsageCase{"StreamTwice", Send({"--stream", "--stream"}), "--stream"},
        UsageCase{"PortTwice", {"send", "-p", "COM1", "--port", "COM1", "--single"}, "--port"},
        UsageCase{"DivisorTwice", Send({"--single", "-d", "12", "--divisor", "12"}), "--divisor"},
        UsageCase{"DivisorInHex", Send({"--single", "-d", "0x10"}), "--divisor"},
        UsageCase{"ShortBaudWithShortDivisor", Send({"--single", "-d", "12", "-b", "9600"}), "--baud"},
        UsageCase{"ShortPortLeadingZero", {"send", "-p", "COM01", "--single"}, "--port"},
        UsageCase{"SeriesLetters", Send({"--series", "ten"}), "--series"},
        UsageCase{"SeriesZero", Send({"--series", "0"}), "--series"},
        UsageCase{"SeriesAboveLongest", Send({"--series", "10000"}), "--series"},
        UsageCase{"SeriesSigned", Send({"--series", "+5"}), "--series"},
        UsageCase{"DivisorZero", Send({"--single", "--divisor", "0"}), "--divisor"},
        UsageCase{"DivisorAboveRange", Send({"--single", "--divisor", "65536"}), "--divisor"},
        UsageCase{"DivisorTrailingLetters", Send({"--single", "--divisor", "12x"}), "--divisor"},
        UsageCase{"BaudNoDivisorGives", Send({"--single", "--baud", "9601"}), "--baud"},
        UsageCase{"DivisorWithBaud", Send({"--single", "--divisor", "12", "--baud", "9600"}), "--baud"},
        UsageCase{"PatternAboveByte", Send({"--single", "--pattern", "0x100"}), "--pattern"},
        UsageCase{"BitsTooFew", Send({"--single", "--bits", "1010"}), "--bits"},
        UsageCase{"BitsNotBinary", Send({"--single", "--bits", "1010101x"}), "--bits"},
        UsageCase{"PatternWithBits", Send({"--single", "--pattern", "0x55", "--bits", "10101010"}), "--bits"},
        UsageCase{"LineNeitherOnNorOff", Send({"--single", "--dtr", "yes"}), "--dtr"},
        UsageCase{"SecondsWithoutStream", Send({"--series", "5", "--seconds", "1"}), "--seconds"},
        UsageCase{"SecondsZero", Send({"--stream", "--seconds", "0"}), "--seconds"},
        UsageCase{"SecondsLetters", Send({"--stream", "--seconds", "soon"}), "--seconds"},
        // One frame at divisor 1 takes 86.8 us, at divisor 384 33.3 ms.
        UsageCase{"SecondsShorterThanAFrame", Send({"--stream", "--seconds", "0.00008"}), "--seconds"},
        UsageCase{"SecondsShorterThanASlowFrame", Send({"--divisor", "384", "--stream", "--seconds", "0.03"}),
                  "--seconds"},
        UsageCase{"PatternSignedInsideHex", Send({"--single", "--pattern", "0x-0"}), "--pattern"},
        UsageCase{"PatternPlusInsideHex", Send({"--single", "--pattern", "0x+1"}), "--pattern"},
        UsageCase{"ReadoutDivisorLetters", {"readout", "--divisor", "one"}, "--divisor"}),
    CaseName());

struct ShortStreamCase {
  const char* name;
  Args options;  // after "send --port COM1"
  const char* err;
};

class ShortStream : public ::testing::TestWithParam<ShortStreamCase> {};

TEST_P(ShortStream, IsRefusedWithOneFramesTimeAtItsRate) {
  const CliResult result = RunCli(Send(GetParam().options), {{"TALMIR_PORTS", ""}});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, GetParam().err);
  EXPECT_EQ(result.out, "");
}

// A frame is ten bits: 10 / 115200 s at divisor 1, 3840 / 115200 s at
// divisor 384 (300 baud), 10 / 3000000 s at 3 Mbaud.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortStream,
    ::testing::Values(
        ShortStreamCase{"DivisorOne", {"--stream", "--seconds", "0.00008"},
                        "talmir-cli: --seconds 0.00008 is shorter than one frame at divisor 1 (0.087 ms)\n"},
        ShortStreamCase{"SlowDivisor", {"--divisor", "384", "--stream", "--seconds", "0.03"},
                        "talmir-cli: --seconds 0.03 is shorter than one frame at divisor 384 (33.333 ms)\n"},
        ShortStreamCase{"BaudOfADivisor", {"--baud", "300", "--stream", "--seconds", "0.0333"},
                        "talmir-cli: --seconds 0.0333 is shorter than one frame at divisor 384 (33.333 ms)\n"},
        ShortStreamCase{"OwnRate", {"--baud", "3000000", "--stream", "--seconds", "0.000003"},
                        "talmir-cli: --seconds 0.000003 is shorter than one frame at 3000000 baud (0.003 ms)\n"}),
    CaseName());

TEST(Baud, NamesTheNearestDivisors) {
  const CliResult result = RunCli({"send", "--port", "COM1", "--baud", "9601", "--single"}, {{"TALMIR_PORTS", ""}});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("11 (10472.727 baud) and 12 (9600 baud)"), std::string::npos) << result.err;
}

// ---- Ports that refuse or stop ---------------------------------------------

TEST_F(OnePort, UnmappedPortIsRefusedWithTheReason) {
  const CliResult result = Run({"send", "--port", "COM2", "--single"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "talmir-cli: COM2: Can`t open port: No such file or directory\n");
}

TEST_F(OnePort, HeldPortIsRefusedWithTheReason) {
  const testsupport::PortHolder holder(line.slavePath(), testsupport::PortHolder::Kind::PlainChild);
  // In the system's mount namespace: the holder's descriptors must be in sight.
  const CliResult result = RunCli({"send", "--port", "COM1", "--series", "10"}, Env());
  EXPECT_EQ(result.exitCode, 1);
  // The holder named: the process that has the port open.
  EXPECT_EQ(result.err, "talmir-cli: COM1: Can`t open port: " + HeldBy(holder) + "\n");
  EXPECT_TRUE(line.received().empty());
}

TEST_F(OnePort, LineThatHangsUpStopsTheStream) {
  CliProcess program(Setup({"send", "--port", "COM1", "--divisor", "12", "--stream"}));
  ASSERT_TRUE(line.awaitBytes(10));
  line.hangUp();
  const CliResult result = program.Wait();
  EXPECT_EQ(result.exitCode, 3);
  // The system's reason beneath, on one line: a hung-up terminal gives EIO.
  EXPECT_EQ(result.err, "talmir-cli: COM1: Port write failed: " + cli::OneLine(serial::PortErrorText(EIO)) + "\n");
}

// ---- Ports by path -------------------------------------------------------------

// The device named by its path, or by a link as /dev/serial/by-id holds
// (here in a folder of the test's), whatever TALMIR_PORTS says.
struct PathCase {
  const char* name;
  bool byLink;
  std::optional<const char*> map;  // TALMIR_PORTS; unset when none
};

class ByPath : public OnePort, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ByPath, SendsToTheDevice) {
  const testsupport::TempDir byId("by-id");
  std::string port = line.slavePath();
  if (GetParam().byLink) {
    port = (byId.path() / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
    std::filesystem::create_symlink(line.slavePath(), port);
  }
  CliProcess::Setup setup = Setup({"send", "-p", port, "--series", "7", "--pattern", "0x3C"});
  setup.env.clear();
  if (GetParam().map) setup.env["TALMIR_PORTS"] = *GetParam().map;
  if (!GetParam().map) setup.unset.push_back("TALMIR_PORTS");
  const CliResult result = RunCli(setup);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(line.awaitBytes(7));
  EXPECT_EQ(line.received(), Bytes(7, 0x3C));
  EXPECT_TRUE(PortFree());
}

INSTANTIATE_TEST_SUITE_P(Cases, ByPath,
                         ::testing::Values(PathCase{"PathWithoutAMap", false, std::nullopt},
                                           PathCase{"PathWithAnEmptyMap", false, ""},
                                           PathCase{"PathBesideAMap", false, "COM1=/dev/null"},
                                           PathCase{"ByIdLinkWithoutAMap", true, std::nullopt},
                                           PathCase{"ByIdLinkBesideAMap", true, "COM2=/dev/null"}),
                         CaseName());

// A path goes through the checks a mapped name's device does.
TEST_F(OnePort, PathOfAHeldDeviceIsRefused) {
  const testsupport::PortHolder holder(line.slavePath(), testsupport::PortHolder::Kind::PlainChild);
  // In the system's mount namespace: the holder's descriptors must be in sight.
  const CliResult result = RunCli({"send", "--port", line.slavePath(), "--single"}, {{"TALMIR_PORTS", ""}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "talmir-cli: " + line.slavePath() + ": Can`t open port: " + HeldBy(holder) + "\n");
  EXPECT_TRUE(NothingFollows(0));
}

TEST_F(OnePort, PathOfALockedDeviceIsRefusedAndItsLockKept) {
  // A lock of a live process: this test's.
  const std::filesystem::path lock = locks.path() / platform::lockFileName(line.slavePath());
  char pid[16];
  std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  std::ofstream(lock) << pid;
  const CliResult result = Run({"send", "--port", line.slavePath(), "--single"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.err.starts_with("talmir-cli: " + line.slavePath() + ": Can`t open port: ")) << result.err;
  EXPECT_TRUE(NothingFollows(0));
  EXPECT_TRUE(std::filesystem::exists(lock));
}

struct NoPortCase {
  const char* name;
  const char* file;   // under a test folder; made a plain file when `plain`
  bool plain;
  int error;
};

class NoPortPath : public ::testing::TestWithParam<NoPortCase> {};

TEST_P(NoPortPath, IsRefusedWithTheReason) {
  const testsupport::TempDir dir("no-port");
  const std::filesystem::path path = dir.path() / GetParam().file;
  if (GetParam().plain) std::ofstream(path) << "not a device\n";
  const CliResult result = RunCli({"send", "--port", path.string(), "--single"}, {{"TALMIR_PORTS", ""}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "talmir-cli: " + path.string() + ": Can`t open port: " +
                            cli::OneLine(serial::PortErrorText(GetParam().error)) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoPortPath,
                         ::testing::Values(NoPortCase{"Missing", "ttyUSB9", false, ENOENT},
                                           NoPortCase{"PlainFile", "ttyUSB0", true, ENOTTY}),
                         CaseName());

// ---- Progress on a terminal --------------------------------------------------

TEST_F(OnePort, SeriesShowsItsProgressOnATerminalAndErasesIt) {
  // 1200 baud: 120 frames take a second.
  CliProcess program(Setup({"send", "--port", "COM1", "--divisor", "96", "--series", "120"}, true));
  const CliResult result = program.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("\r\033[KCOM1: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("/120 frames on the line, "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" left"), std::string::npos) << result.err;
  // Erased at the end: the last thing written takes the cursor back and clears.
  EXPECT_TRUE(result.err.ends_with("\r\033[K")) << result.err;
  EXPECT_TRUE(line.awaitBytes(120));
}

TEST_F(OnePort, QuietShowsNoProgress) {
  CliProcess program(Setup({"send", "--port", "COM1", "--divisor", "96", "--series", "60", "--quiet"}, true));
  const CliResult result = program.Wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

// ---- The port list ------------------------------------------------------------

TEST(List, GivesThePortsTheirDevicesAndTheDevicesThatWouldNotOpen) {
  FarEnd free;
  FarEnd held;
  const testsupport::PortHolder holder(held.slavePath(), testsupport::PortHolder::Kind::PlainChild);
  const CliResult result = RunCli(
      {"list"},
      {{"TALMIR_PORTS", "COM2=" + held.slavePath() + ";COM4=" + free.slavePath() + ";COM6=/dev/no-such-device"}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The held port with its holder; the mapped path that does not exist too.
  const std::string heldLine = "COM2 (" + held.slavePath() + "): Device or resource busy: open in process ";
  EXPECT_TRUE(result.out.starts_with("COM4\t" + free.slavePath() + "\nNot available:\n" + heldLine)) << result.out;
  EXPECT_TRUE(result.out.ends_with(". Another program has the port open.\n"
                                   "COM6 (/dev/no-such-device): No such file or directory\n"))
      << result.out;
  EXPECT_EQ(result.err, "");
}

TEST(List, NoPortIsAnEmptyList) {
  const CliResult result = RunCli({"list"}, {{"TALMIR_PORTS", ""}});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
}

// ---- Standard output that takes nothing ------------------------------------------

struct LostOutputCase {
  const char* name;
  Args args;
  std::string ports;  // TALMIR_PORTS
  CliProcess::Output output;
  int exitCode;
  const char* err;
};

class LostOutput : public ::testing::TestWithParam<LostOutputCase> {};

TEST_P(LostOutput, IsAFailureOnlyWhereSomethingWasWritten) {
  CliProcess::Setup setup;
  setup.args = GetParam().args;
  setup.env = {{"TALMIR_PORTS", GetParam().ports}, {"LC_ALL", "C"}};
  setup.output = GetParam().output;
  const CliResult result = RunCli(setup);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  EXPECT_EQ(result.err, GetParam().err);
}

constexpr const char* kClosed = "talmir-cli: standard output could not be written: Bad file descriptor\n";
constexpr const char* kFull = "talmir-cli: standard output could not be written: No space left on device\n";
// A list of one line: the mapped device that does not exist.
const std::string kOneMissing = "COM6=/dev/no-such-device";

INSTANTIATE_TEST_SUITE_P(
    Cases, LostOutput,
    ::testing::Values(
        LostOutputCase{"ListClosed", {"list"}, kOneMissing, CliProcess::Output::Closed, 1, kClosed},
        LostOutputCase{"ListFull", {"list"}, kOneMissing, CliProcess::Output::Full, 1, kFull},
        LostOutputCase{"SolveFull", {"solve", "--freq", "38k", "--chip", "ft232r"}, "", CliProcess::Output::Full, 1,
                       kFull},
        LostOutputCase{"ReadoutClosed", {"readout"}, "", CliProcess::Output::Closed, 1, kClosed},
        LostOutputCase{"HelpFull", {"send", "--help"}, "", CliProcess::Output::Full, 1, kFull},
        LostOutputCase{"VersionClosed", {"--version"}, "", CliProcess::Output::Closed, 1, kClosed},
        // Nothing to write, nothing lost.
        LostOutputCase{"EmptyListClosed", {"list"}, "", CliProcess::Output::Closed, 0, ""},
        // A mistake keeps its own status and says only what it is.
        LostOutputCase{"MistakeClosed", {"send", "--bogus"}, "", CliProcess::Output::Closed, 2,
                       "talmir-cli: --bogus is no option of talmir-cli send (talmir-cli send --help lists them)\n"}),
    CaseName());

// ---- The read-out -----------------------------------------------------------------

// A pattern with `pulses` falling edges in its frame.
std::string PatternWith(int pulses) {
  for (int pattern = 0; pattern < 256; ++pattern) {
    if (line::PulseCount(static_cast<std::uint8_t>(pattern)) == pulses) return std::to_string(pattern);
  }
  return {};
}

// A locale whose decimal separator is a comma, built for the test alone.
class CommaLocale {
 public:
  CommaLocale() {
    dir_ = (std::filesystem::temp_directory_path() / "talmir-locale-XXXXXX").string();
    if (::mkdtemp(dir_.data()) == nullptr) return;
    const std::string build = "localedef -i ru_RU -f UTF-8 " + dir_ + "/ru_RU.UTF-8 >/dev/null 2>&1";
    built_ = std::system(build.c_str()) == 0;
  }
  ~CommaLocale() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool built() const { return built_; }
  std::map<std::string, std::string> Env() const {
    return {{"LOCPATH", dir_}, {"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}, {"LC_NUMERIC", "ru_RU.UTF-8"}};
  }

 private:
  std::string dir_;
  bool built_ = false;
};

class ReadoutRows : public ::testing::TestWithParam<testsupport::ReadoutCase> {};

// Each row of the window's read-out table whose separator a locale has: '.'
// with --c-locale, ',' in a locale that has it.
TEST_P(ReadoutRows, EqualTheWindowsText) {
  const testsupport::ReadoutCase& row = GetParam();
  Args args{"readout", "--divisor", std::to_string(row.divisor), "--pattern", PatternWith(row.pulses)};
  std::map<std::string, std::string> env{{"LC_ALL", "C"}};
  std::optional<CommaLocale> comma;
  if (std::string(row.separator) == ".") args.push_back("--c-locale");
  if (std::string(row.separator) == ",") {
    comma.emplace();
    ASSERT_TRUE(comma->built()) << "localedef could not build ru_RU.UTF-8";
    env = comma->Env();
  }
  const CliResult result = RunCli(args, env);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, std::string(row.text) + "\n");
}

std::vector<testsupport::ReadoutCase> RowsWithALocalesSeparator() {
  std::vector<testsupport::ReadoutCase> rows;
  for (const testsupport::ReadoutCase& row : testsupport::kReadoutCases) {
    const std::string separator = row.separator;
    if (separator == "." || separator == ",") rows.push_back(row);
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Window, ReadoutRows, ::testing::ValuesIn(RowsWithALocalesSeparator()), CaseName());

TEST(Readout, DefaultsAreTheWindowsAtStartUp) {
  // In the C locale: the window's own, Russian units.
  const CliResult result = RunCli({"readout", "--c-locale"}, {{"LC_ALL", "C"}});
  EXPECT_EQ(result.out, "57600.000 Гц / 0.087 мс\n");
  const CliResult bits = RunCli({"readout", "--c-locale", "--baud", "9600", "--bits", "11110000"}, {{"LC_ALL", "C"}});
  EXPECT_EQ(bits.out, line::ReadoutText(12, 2, ".") + "\n");
}

// The units are those of the language the window would speak there. The
// rule's every case is in its own table (tests/platform/tst_language.cpp);
// these show that the command line reads its environment through it.
struct LanguageCase {
  const char* name;
  std::map<std::string, std::string> env;  // on top of none of the variables the choice reads
  const char* text;
};

class ReadoutLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(ReadoutLanguage, UnitsAreTheWindows) {
  CliProcess::Setup setup{{"readout", "--c-locale", "-d", "12", "--pattern", "0xAA"}, GetParam().env, false, {},
                          {"TALMIR_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}, {}};
  const CliResult result = RunCli(setup);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, std::string(GetParam().text) + "\n");
}

constexpr const char* kEnglish = "3840.000 Hz / 1.042 ms";
constexpr const char* kRussian = "3840.000 Гц / 1.042 мс";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadoutLanguage,
    ::testing::Values(LanguageCase{"TalmirLangEnglish", {{"TALMIR_LANG", "en"}, {"LC_ALL", "C"}}, kEnglish},
                      LanguageCase{"EnglishLocale", {{"LANG", "en_GB.UTF-8"}}, kEnglish},
                      LanguageCase{"RussianFirstInLanguage", {{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "ru:en"}}, kRussian},
                      LanguageCase{"NoLocale", {}, kRussian}),
    CaseName());

// ---- Help and version ---------------------------------------------------------------

class Version : public ::testing::TestWithParam<const char*> {};

TEST_P(Version, IsTheProjects) {
  const CliResult result = RunCli({GetParam()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, std::string("talmir-cli ") + TALMIR_VERSION + "\n");
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Help, Version, ::testing::Values("--version", "-V"));

TEST_F(OnePort, ShortPortOptionNamesThePort) {
  const CliResult result = Run({"send", "-p", "COM1", "--pattern", "0x0F", "--single"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(line.awaitBytes(1));
  EXPECT_EQ(line.received(), Bytes{0x0F});
}

TEST(Help, SendHelpSaysTheBitOrderDefaultsAndExitStatus) {
  const CliResult result = RunCli({"send", "--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  for (const char* part : {"--port", "--divisor", "--baud", "--pattern", "--bits", "--dtr", "--rts", "--single",
                           "--series", "--stream", "--seconds", "--quiet", "bit 0 on the", "--pattern 0x55",
                           "Exit status", "TALMIR_PORTS"})
    EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace talmir::clitest
