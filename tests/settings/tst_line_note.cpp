// The note beside the read-out: what the selected port's line carries at the
// divisor shown, how far that is from the read-out, and when it is marked.

#include <gtest/gtest.h>

#include <string>

#include "generator/gen_state.h"
#include "line/line_note.h"
#include "tests/settings/editor_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/device_identities.h"

namespace talmir::settings::test {
namespace {

using platform::LineRate;
using platform::MadeRate;
using talmir::testsupport::PrintTo;
using Kind = line::LineNote::Kind;
using line::LineNote;
using line::NoteOfLine;
using line::NoteOfOwnRate;

LineRate Made(double baud, bool exact = false) { return {{MadeRate::Kind::Made, baud}, "dev", exact}; }

struct NoteCase {
  const char* name;
  const char* port;
  LineRate rate;
  int divisor;
  int pulses;
  Kind kind;
  double baud;
  double frequency;
  double offPercent;
  bool marked;
};

class NoteOfTheLine : public testing::TestWithParam<NoteCase> {};

TEST_P(NoteOfTheLine, ComparesTheLineWithTheReadOut) {
  const NoteCase& c = GetParam();
  const line::LineNote note = line::NoteOfLine(c.port, c.rate, c.divisor, c.pulses);
  EXPECT_EQ(note.kind, c.kind);
  EXPECT_EQ(note.marked, c.marked);
  EXPECT_NEAR(note.baud, c.baud, 1e-6);
  EXPECT_NEAR(note.frequency, c.frequency, 1e-6);
  EXPECT_NEAR(note.offPercent, c.offPercent, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NoteOfTheLine,
    testing::Values(
        // The latch makes the read-out's own rate, to the last digit.
        NoteCase{"LatchedUart", "COM1", Made(16457, true), 7, 5, Kind::Made, 115200.0 / 7, 115200.0 / 7 / 10 * 5, 0,
                 false},
        NoteCase{"EvenRate", "COM3", Made(9600), 12, 1, Kind::Made, 9600, 960, 0, false},
        // 3 MHz / 26 for 115200: +0.16 %, over the mark.
        NoteCase{"JustOverTheMark", "COM3", Made(3e6 / 26), 1, 5, Kind::Made, 3e6 / 26, 3e6 / 26 / 2,
                 (3e6 / 26 - 115200) / 115200 * 100, true},
        NoteCase{"JustUnderTheMark", "COM3", Made(115200 * 0.9991), 1, 1, Kind::Made, 115200 * 0.9991,
                 11520 * 0.9991, -0.09, false},
        // Divisor 7's exact quotient against the integer rate the port got.
        NoteCase{"IntegerQuotient", "COM3", Made(16457), 7, 1, Kind::Made, 16457, 1645.7,
                 (16457 - 115200.0 / 7) / (115200.0 / 7) * 100, false},
        NoteCase{"BeyondReach", "COM3", Made(115200 * 1.06), 1, 1, Kind::Refused, 0, 0, 0, true},
        NoteCase{"Refused", "COM3", LineRate{{MadeRate::Kind::Refused, 0}, "dev", false}, 1, 1, Kind::Refused, 0,
                 0, 0, true},
        NoteCase{"DeviceTellsNothing", "COM3", LineRate{}, 12, 5, Kind::Unknown, 0, 0, 0, false},
        NoteCase{"NoPortSelected", "", Made(9600), 12, 5, Kind::None, 0, 0, 0, false}),
    talmir::testsupport::CaseName());

// What a chip's model adds to the line's rate: that it is only the rate the
// chip is handed, the other kind's line, a stop bit held longer.
TEST(NoteOfTheKinds, CarriesWhatTheModelSaysBesideTheRate) {
  MadeRate handed{MadeRate::Kind::Made, 9600};
  handed.nominal = true;
  const LineNote nominal = NoteOfLine("COM3", {handed, "dev", false}, 12, 1);
  EXPECT_EQ(nominal.kind, Kind::Made);
  EXPECT_TRUE(nominal.nominal);
  EXPECT_NEAR(nominal.frequency, 960, 1e-9);

  // A CH340 at divisor 5, pattern 0xF0: 22727.27 baud limited, 23076.92 not.
  MadeRate twoKinds{MadeRate::Kind::Made, 48e6 / (64 * 33)};
  twoKinds.otherBaud = 48e6 / (32 * 65);
  twoKinds.minStopSeconds = 2e-6;
  const LineNote both = NoteOfLine("COM3", {twoKinds, "dev", false}, 5, 1);
  EXPECT_FALSE(both.nominal);
  EXPECT_NEAR(both.frequency, 2272.7272727, 1e-6);
  EXPECT_NEAR(both.otherBaud, 23076.923077, 1e-6);
  EXPECT_NEAR(both.otherFrequency, 2307.6923077, 1e-6);
  EXPECT_DOUBLE_EQ(both.stopBits, 1);

  // 3 Mbaud of its own, 0x55: the frame is 9 bit-times and a stop of 6, so
  // five pulses every 5 us, 1 MHz, not 1.5.
  MadeRate fast{MadeRate::Kind::Made, 3e6};
  fast.minStopSeconds = 2e-6;
  const LineNote held = NoteOfOwnRate("COM3", "dev", fast, 3'000'000, 5);
  EXPECT_EQ(held.kind, Kind::Made);
  EXPECT_NEAR(held.frequency, 1e6, 1e-6);
  EXPECT_NEAR(held.stopBits, 6, 1e-9);
  EXPECT_EQ(held.otherBaud, 0);
}

// The editor shows the note of the selected port at every run, and again
// when asked (the window does at a change of port), with the frequency of
// the pattern now set.
TEST(EditorNote, FollowsThePortTheDivisorAndThePattern) {
  EditorFixture f;
  testsupport::FakePorts::Device uart;
  uart.identity = testsupport::Uart();
  f.ports.addPort("COM1", uart);
  f.field.setPortName("COM1");
  f.field.type(4, '7');  // 00007
  EXPECT_EQ(f.field.lineNote().kind, Kind::Made);
  EXPECT_TRUE(f.field.lineNote().exact);
  EXPECT_NEAR(f.field.lineNote().frequency, 115200.0 / 7 / 10 * 5, 1e-9);

  f.pattern.Bit0Click();  // 0x54: four pulses
  EXPECT_NEAR(f.field.lineNote().frequency, 115200.0 / 7 / 10 * 4, 1e-9);

  f.field.setPortName("COM3");  // a device that tells nothing
  f.divisor.ShowLineNote();
  EXPECT_EQ(f.field.lineNote().kind, Kind::Unknown);
  EXPECT_EQ(f.field.lineNote().port, "COM3");

  f.field.setPortName("");
  f.divisor.ShowLineNote();
  EXPECT_EQ(f.field.lineNote().kind, Kind::None);
}

// A divisor the device cannot come within 5 % of is refused with the box of
// a refused rate, and the port keeps its rate.
TEST(EditorNote, ARateBeyondTheDevicesReachIsABadBaudRate) {
  EditorFixture f;
  testsupport::FakePorts::Device uart;
  uart.identity.driver = "serial8250";
  // Clocked ten times faster: ten times 60001 does not fit the latch.
  uart.identity.uartClock = 1843200 * 10;
  f.ports.addPort("COM3", uart);
  f.field.setPortName("COM3");
  f.openPort();
  const std::uint32_t before = f.portRate();
  f.field.show("00001");
  f.field.type(0, '6');  // 60001: asks the integer rate 1
  EXPECT_EQ(f.journal.count("error Bad baud rate | Ошибка"), 1);
  EXPECT_EQ(f.portRate(), before);
  EXPECT_EQ(f.field.lineNote().kind, Kind::Refused);
}

}  // namespace
}  // namespace talmir::settings::test
