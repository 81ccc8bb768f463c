// What the command line reads from its arguments and the progress it writes,
// without running the program.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/port_line.h"
#include "cli/progress_line.h"
#include "cli/values.h"
#include "tests/support/case_name.h"

namespace talmir::cli {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;
using namespace std::chrono_literals;

struct BaudCase {
  const char* name;
  const char* text;
  int divisor;          // 0: refused
  const char* nearest;  // what the refusal names
};

class Baud : public ::testing::TestWithParam<BaudCase> {};

TEST_P(Baud, MapsToAnExactDivisorOrNamesTheNearest) {
  const Read<int> read = ReadBaud(GetParam().text);
  if (GetParam().divisor != 0) {
    EXPECT_EQ(read.value, GetParam().divisor);
  } else {
    EXPECT_FALSE(read.value);
    EXPECT_NE(read.wrong.find(GetParam().nearest), std::string::npos) << read.wrong;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Baud,
    ::testing::Values(BaudCase{"Fastest", "115200", 1, ""}, BaudCase{"Rate9600", "9600", 12, ""},
                      BaudCase{"Rate300", "300", 384, ""}, BaudCase{"SlowestExact", "2", 57600, ""},
                      BaudCase{"TruncatedRateIsNoExactOne", "16457", 0, "7 (16457.143 baud) and 8 (14400 baud)"},
                      BaudCase{"BelowTheSlowestDivisor", "1", 0, "65535 (1.758 baud)"},
                      BaudCase{"AboveTheFastest", "230400", 0, "1 to 115200"}),
    CaseName());

TEST(Values, PatternBitsAndSeconds) {
  EXPECT_EQ(ReadPattern("0xff").value, 0xFF);
  EXPECT_EQ(ReadPattern("0X0a").value, 0x0A);
  EXPECT_EQ(ReadPattern("255").value, 0xFF);
  EXPECT_FALSE(ReadPattern("0x").value);
  EXPECT_FALSE(ReadPattern("0x1g").value);
  EXPECT_FALSE(ReadPattern("256").value);
  EXPECT_FALSE(ReadPattern("0x-0").value);
  EXPECT_FALSE(ReadPattern("0x-1").value);
  EXPECT_FALSE(ReadPattern("0x 1").value);
  // Bit 0, sent first, on the left.
  EXPECT_EQ(ReadBits("10000000").value, 0x01);
  EXPECT_EQ(ReadBits("10101010").value, 0x55);
  EXPECT_EQ(ReadBits("00000001").value, 0x80);
  EXPECT_EQ(ReadSeconds("0.5").value, 500ms);
  EXPECT_EQ(ReadSeconds("3").value, 3s);
  EXPECT_FALSE(ReadSeconds("1e3").value);
  EXPECT_FALSE(ReadSeconds("-1").value);
  EXPECT_FALSE(ReadSeconds("86401").value);
  EXPECT_EQ(ReadPortName("COM16").value, "COM16");
  EXPECT_EQ(ReadPortName("/dev/pts/3").value, "/dev/pts/3");
  EXPECT_FALSE(ReadPortName("pts/3").value);
  EXPECT_FALSE(ReadPortName("/").value);
  EXPECT_FALSE(ReadPortName("COM").value);
  EXPECT_FALSE(ReadPortName("com3").value);
}

TEST(List, LineGivesTheByIdLinkAndUsbIdsWhereThereAreOnes) {
  const serial::ListedPort usb{"COM3", "/dev/ttyUSB0 - FT232R USB UART"};
  platform::DeviceIdentity ftdi;
  ftdi.vendor = 0x0403;
  ftdi.product = 0x6001;
  EXPECT_EQ(PortLine(usb, "/dev/serial/by-id/usb-FTDI-if00-port0", ftdi),
            "COM3\t/dev/ttyUSB0 - FT232R USB UART\t/dev/serial/by-id/usb-FTDI-if00-port0\t0403:6001");
  ftdi.vendor = 0x1a86;
  ftdi.product = 0x7523;
  EXPECT_EQ(PortLine(usb, "", ftdi), "COM3\t/dev/ttyUSB0 - FT232R USB UART\t1a86:7523");
  EXPECT_EQ(PortLine({"COM1", "/dev/ttyS0"}, "", {}), "COM1\t/dev/ttyS0");
}

struct DurationCase {
  const char* name;
  std::chrono::nanoseconds time;
  const char* text;
};

class Duration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Duration, ShowsTenthsThenMinutesThenHours) { EXPECT_EQ(DurationText(GetParam().time), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, Duration,
                         ::testing::Values(DurationCase{"Zero", 0ns, "0.0 s"},
                                           DurationCase{"TenthsRoundDown", 450ms, "0.4 s"},
                                           DurationCase{"UnderAMinute", 59990ms, "59.9 s"},
                                           DurationCase{"AMinute", 60s, "1:00"},
                                           DurationCase{"Hours", 3723s, "1:02:03"},
                                           DurationCase{"LongestSeriesAtOneBaud", 99990s, "27:46:30"}),
                         CaseName());

TEST(Progress, SeriesShowsFramesOutOfItsLengthAndTheTimeLeftRoundedUp) {
  generator::SeriesProgress::Reading reading;
  reading.mode = generator::gmSeries;
  reading.sending = true;
  reading.frames = 9999;
  reading.onLine = 1234;
  reading.left = 64s;
  EXPECT_EQ(ProgressText("COM3", reading, std::nullopt), "COM3: 1234/9999 frames on the line, 1:04 left");
  reading.left = 10ms;
  EXPECT_EQ(ProgressText("COM3", reading, std::nullopt), "COM3: 1234/9999 frames on the line, 0.1 s left");
}

TEST(Progress, StreamShowsItsTimeAndWhatIsLeftOfIt) {
  generator::SeriesProgress::Reading reading;
  reading.mode = generator::gmContinuous;
  reading.sending = true;
  reading.elapsed = 2500ms;
  EXPECT_EQ(ProgressText("COM1", reading, std::nullopt), "COM1: streaming 2.5 s");
  EXPECT_EQ(ProgressText("COM1", reading, 10s), "COM1: streaming 2.5 s, 7.5 s left");
  EXPECT_EQ(ProgressText("COM1", reading, 2s), "COM1: streaming 2.5 s, 0.0 s left");
}

}  // namespace
}  // namespace talmir::cli
