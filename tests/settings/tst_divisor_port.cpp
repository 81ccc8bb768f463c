// The divisor editor's read-out and its update of an open port: none without
// a port, one per run with one, and the refusal of a rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "generator/gen_state.h"
#include "serial/serial_port.h"
#include "settings/divisor_editor.h"
#include "tests/settings/editor_fixture.h"
#include "tests/support/case_name.h"

namespace talmir::settings::test {
namespace {

using talmir::testsupport::PrintTo;

std::string SetRate(std::uint32_t rate) { return "setSettings " + std::to_string(rate) + " 8N1 COM3"; }

// Where `entry` first stands in `entries`; the size when it does not.
std::ptrdiff_t IndexOf(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) - entries.begin();
}

TEST(DivisorNoPort, RunsTouchNoPortAndHoldNoWorker) {
  EditorFixture f;
  f.divisor.BaudEditChange();  // as at start-up
  f.field.type(4, '0');        // back to 00001 through a bound
  bool allowChange = true;
  f.divisor.UpDown100ChangingEx(allowChange, UpDownDirection::Up);
  f.pattern.Bit3Click();
  EXPECT_EQ(f.field.readouts().front(), "57600.000 Гц / 0.087 мс");
  EXPECT_EQ(f.field.readouts().size(), 4U);  // one per change
  // The toggle tells the worker of the new pattern; nothing reaches a port.
  EXPECT_EQ(f.ports.calls(), std::vector<std::string>{"pattern changed"});
  EXPECT_EQ(f.worker.suspends(), 0);
  EXPECT_EQ(f.worker.resumes(), 0);
}

// A spinner click is one change of the divisor: the selected port's line rate
// is looked at once and the read-out shown once, with the bounds it may take
// and with the stream running on that port.
struct ClickCase {
  const char* name;
  const char* start;
  std::function<void(DivisorEditor&, bool&)> click;
  std::uint32_t rate;
};

class DivisorClick : public testing::TestWithParam<ClickCase> {
 protected:
  EditorFixture f;
};

TEST_P(DivisorClick, LooksAtTheLineOnceAndShowsOneReadOut) {
  const ClickCase& c = GetParam();
  f.field.setPortName("COM3");
  f.field.show(c.start);
  f.startStream();
  const int looks = f.ports.lineRateLooks();
  bool allowChange = true;
  c.click(f.divisor, allowChange);
  EXPECT_EQ(f.ports.lineRateLooks() - looks, 1);
  EXPECT_EQ(f.field.readouts().size(), 1u);
  EXPECT_EQ(f.journal.only({"setSettings"}), std::vector<std::string>{SetRate(c.rate)});
  EXPECT_EQ(f.field.lineNote().port, "COM3");
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, DivisorClick,
    testing::Values(
        ClickCase{"Hundreds", "00001", [](DivisorEditor& d, bool& a) { d.UpDown100ChangingEx(a, UpDownDirection::Up); },
                  1140},
        ClickCase{"BelowLowest", "00002", [](DivisorEditor& d, bool& a) { d.UpDown10ChangingEx(a, UpDownDirection::Down); },
                  115200},
        ClickCase{"AboveHighest", "60000",
                  [](DivisorEditor& d, bool& a) { d.UpDown10000ChangingEx(a, UpDownDirection::Up); }, 1}),
    talmir::testsupport::CaseName());

struct RateCase {
  const char* name;
  std::uint8_t pattern;
  const char* divisor;
  const char* separator;
  const char* readout;
  std::uint32_t rate;
};

class DivisorOpenPort : public testing::TestWithParam<RateCase> {
 protected:
  EditorFixture f;
};

TEST_P(DivisorOpenPort, ShowsTheReadOutThenSetsTheIntegerRate) {
  const RateCase& c = GetParam();
  generator::Pattern = c.pattern;
  f.field.show(c.divisor);
  f.field.setSeparator(c.separator);
  f.openPort();
  f.divisor.BaudEditChange();
  const std::vector<std::string> expected{std::string("readout ") + c.readout, "suspend", "purge 4 COM3",
                                          SetRate(c.rate), "resume"};
  EXPECT_EQ(f.journal.only({"readout", "suspend", "resume", "purge", "setSettings", "close", "open"}),
            expected);
  EXPECT_EQ(f.portRate(), c.rate);
  EXPECT_EQ(f.field.writes(), std::vector<std::string>{});
  EXPECT_EQ(f.journal.count("error"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DivisorOpenPort,
    testing::Values(
        RateCase{"StartUpDivisor1", 0x55, "00001", ".", "57600.000 Гц / 0.087 мс", 115200},
        RateCase{"Divisor12", 0x55, "00012", ".", "4800.000 Гц / 1.042 мс", 9600},
        RateCase{"Divisor65535Pattern00", 0x00, "65535", ".", "0.176 Гц / 5688.802 мс", 1},
        RateCase{"Divisor7RateTruncated", 0x55, "00007", ".", "8228.571 Гц / 0.608 мс", 16457},
        RateCase{"Divisor1000Pattern0F", 0x0F, "01000", ".", "23.040 Гц / 86.806 мс", 115},
        RateCase{"Divisor18HalfPeriod", 0x00, "00018", ".", "640.000 Гц / 1.563 мс", 6400},
        RateCase{"Divisor4096HalfFrequency", 0x80, "04096", ".", "2.813 Гц / 355.556 мс", 28},
        RateCase{"CommaSeparator", 0x55, "00001", ",", "57600,000 Гц / 0,087 мс", 115200}),
    talmir::testsupport::CaseName());

struct NestingCase {
  const char* name;
  const char* start;
  std::function<void(DivisorEditor&, bool&)> request;
  int updates;  // port updates made by the one request
  std::uint32_t rate;
};

class DivisorNesting : public testing::TestWithParam<NestingCase> {
 protected:
  EditorFixture f;
};

// The nested runs that bring the text back into range apply the corrected
// divisor once; the runs around them find it applied already.
TEST_P(DivisorNesting, OneUpdateWithTheCorrectedDivisor) {
  const NestingCase& c = GetParam();
  f.field.show(c.start);
  f.openPort();
  bool allowChange = true;
  c.request(f.divisor, allowChange);
  EXPECT_EQ(f.worker.suspends(), c.updates);
  EXPECT_EQ(f.worker.resumes(), c.updates);
  // Each run holds the worker and lets it go before the next one begins.
  EXPECT_EQ(f.worker.maxHeld(), 1);
  EXPECT_EQ(f.journal.only({"purge"}), std::vector<std::string>(static_cast<std::size_t>(c.updates), "purge 4 COM3"));
  // Inner runs already see the bounded text: no rate outside 1..115200.
  EXPECT_EQ(f.journal.only({"setSettings"}),
            std::vector<std::string>(static_cast<std::size_t>(c.updates), SetRate(c.rate)));
  EXPECT_EQ(f.portRate(), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DivisorNesting,
    testing::Values(
        NestingCase{"StepInRange", "00012",
                    [](DivisorEditor& d, bool& a) { d.UpDown1ChangingEx(a, UpDownDirection::Down); }, 1, 10472},
        NestingCase{"StepBelowLowest", "00001",
                    [](DivisorEditor& d, bool& a) { d.UpDown1ChangingEx(a, UpDownDirection::Down); }, 1, 115200},
        NestingCase{"StepAboveHighest", "60000",
                    [](DivisorEditor& d, bool& a) { d.UpDown10000ChangingEx(a, UpDownDirection::Up); }, 1, 1},
        NestingCase{"DirectionNone", "00012",
                    [](DivisorEditor& d, bool& a) { d.UpDown10ChangingEx(a, UpDownDirection::None); }, 1, 9600},
        NestingCase{"DirectRun", "00002", [](DivisorEditor& d, bool&) { d.BaudEditChange(); }, 1, 57600}),
    talmir::testsupport::CaseName());

TEST(DivisorNesting, TypingIntoTheFieldUpdatesOncePerNewDivisor) {
  EditorFixture f;
  f.field.show("00012");
  f.openPort();
  f.field.type(3, '0');  // 00002: one run
  EXPECT_EQ(f.worker.suspends(), 1);
  EXPECT_EQ(f.portRate(), 57600U);
  f.field.clear(4);  // "0000 ": no number, bound, two runs, one new divisor
  EXPECT_EQ(f.worker.suspends(), 2);
  EXPECT_EQ(f.field.shown(), "00001");
  EXPECT_EQ(f.portRate(), 115200U);
}

// A port the stream runs on refuses the new rate.
TEST(DivisorRefusal, StreamRunningStopsAfterTheErrorBox) {
  EditorFixture f;
  f.field.show("00002");
  f.startStream();
  testsupport::FakePorts::Device device;
  device.settings = f.ports.settingsOf("COM3");
  device.refuseBaudAbove = 60000;
  f.ports.updatePort("COM3", device);

  bool allowChange = true;
  f.divisor.UpDown1ChangingEx(allowChange, UpDownDirection::Down);  // 00001: 115200 refused

  const std::vector<std::string> entries = f.journal.entries();
  const auto error = IndexOf(entries, "error Bad baud rate | Ошибка");
  const auto closed = IndexOf(entries, "close COM3");
  const auto pressed = IndexOf(entries, "stop pressed");
  ASSERT_LT(pressed, static_cast<std::ptrdiff_t>(entries.size()));
  EXPECT_LT(IndexOf(entries, "readout 57600.000 Гц / 0.087 мс"), IndexOf(entries, "suspend"));
  EXPECT_LT(IndexOf(entries, SetRate(115200)), error);
  EXPECT_LT(error, closed);
  EXPECT_LT(closed, pressed);
  // The run that met the refusal lets the worker go last, after Stop.
  const std::vector<std::string> holds = f.journal.only({"suspend", "resume", "stop pressed"});
  ASSERT_GE(holds.size(), 2U);
  EXPECT_EQ(holds[holds.size() - 2], "stop pressed");
  EXPECT_EQ(holds.back(), "resume");
  // The stop ended the stream: the spinner's own run finds no port.
  EXPECT_EQ(generator::GenMode.load(), generator::gmIdle);
  EXPECT_EQ(serial::PortHandle.load(), platform::kNoHandle);
  EXPECT_EQ(f.journal.count("error"), 1);
  EXPECT_EQ(f.field.stopPresses(), 1);
  EXPECT_EQ(f.worker.suspends(), f.worker.resumes());
  EXPECT_EQ(f.worker.held(), 0);
  // The field keeps the new divisor, and the read-out shows it.
  EXPECT_EQ(f.field.shown(), "00001");
  EXPECT_EQ(f.field.readouts().back(), "57600.000 Гц / 0.087 мс");
}

// After a single frame the generator is idle with the port open: Stop does
// nothing and the port keeps its rate. The refused divisor is tried once;
// a pattern toggle, which leaves the divisor as it is, tries nothing.
TEST(DivisorRefusal, IdleWithPortOpenRefusesOncePerNewDivisor) {
  EditorFixture f;
  f.openPort();
  const std::uint32_t former = f.portRate();
  testsupport::FakePorts::Device device;
  device.settings = f.ports.settingsOf("COM3");
  device.refuseSettings = true;
  f.ports.updatePort("COM3", device);

  bool allowChange = true;
  f.divisor.UpDown1ChangingEx(allowChange, UpDownDirection::Down);  // 00000, bound: three runs

  f.pattern.Bit2Click();

  EXPECT_EQ(f.journal.count("error Bad baud rate | Ошибка"), 1);
  EXPECT_EQ(f.field.stopPresses(), 1);
  EXPECT_EQ(f.worker.suspends(), 1);
  EXPECT_EQ(f.worker.resumes(), 1);
  EXPECT_NE(serial::PortHandle.load(), platform::kNoHandle);
  EXPECT_EQ(f.journal.count("close"), 0);
  EXPECT_EQ(f.portRate(), former);
  // The refusal: box, then Stop pressed, then the worker let go.
  EXPECT_EQ(f.journal.only({"error", "stop pressed", "suspend", "resume"}),
            (std::vector<std::string>{"suspend", "error Bad baud rate | Ошибка", "stop pressed", "resume"}));
}

}  // namespace
}  // namespace talmir::settings::test
