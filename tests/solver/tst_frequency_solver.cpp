#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/port_api.h"
#include "platform/rate_model.h"
#include "solver/chip_catalogue.h"
#include "solver/frequency_solver.h"
#include "solver/readout_frequency.h"
#include "tests/solver/brute_force.h"

#include "tests/support/case_name.h"
#include "tests/support/fake_ports.h"

namespace talmir::solver {
namespace {

using solvertest::Outcome;
using solvertest::Tried;

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

platform::DeviceIdentity ChipIdentity(const std::string& name) {
  const Chip* chip = FindChip(name);
  EXPECT_NE(chip, nullptr) << name;
  return chip != nullptr ? chip->identity : platform::DeviceIdentity{};
}

void ExpectSame(const Candidate& found, const Tried& tried, const std::string& what) {
  EXPECT_EQ(found.setting.divisor, tried.divisor) << what;
  EXPECT_EQ(found.setting.pattern, tried.pattern) << what;
  EXPECT_EQ(found.shape.clean(), tried.clean) << what;
  EXPECT_NEAR(found.frequency, tried.frequency, tried.frequency * 1e-12) << what;
  EXPECT_NEAR(found.errorPpm, tried.errorPpm, 1e-6) << what;
  EXPECT_DOUBLE_EQ(found.dutyError, tried.dutyError) << what;
}

struct TargetCase {
  const char* name;
  double frequency;
  double duty;
  double tolerance;
};

const TargetCase kTargets[] = {
    {"Hz50", 50, 0.5, 0.01},           {"Hz1000", 1000, 0.5, 0.01},   {"Hz1000Within02Pct", 1000, 0.5, 0.002},
    {"Hz1000Duty20", 1000, 0.2, 0.01}, {"Hz4800", 4800, 0.5, 0.001},  {"Hz12345", 12345.678, 0.3, 0.005},
    {"Hz38k", 38000, 0.5, 0.01},       {"Hz57600", 57600, 0.5, 1e-6}, {"Hz100k", 100000, 0.5, 0.01},
    {"Hz3Duty70", 3, 0.7, 0.02},       {"Hz0p5", 0.5, 0.5, 0.01},     {"Hz0p1", 0.1, 0.5, 0.01},
    {"Hz1Tight", 1, 0.5, 1e-5},
};
const char* const kDevices[] = {"16550", "ft232r", "cp2102", "ch340", "pl2303hx", "unknown"};

struct Case {
  TargetCase target;
  const char* device;
};

class AgainstEverySetting : public ::testing::TestWithParam<Case> {};

// The standard path: every divisor with every pattern.
TEST_P(AgainstEverySetting, FindsWhatTheLongWayFinds) {
  const Case& c = GetParam();
  const platform::DeviceIdentity identity =
      std::string(c.device) == "unknown" ? platform::DeviceIdentity{} : ChipIdentity(c.device);
  Target target;
  target.frequency = c.target.frequency;
  target.duty = c.target.duty;
  target.tolerance = c.target.tolerance;
  const Solution solution = Solve(target, DeviceRates(identity), {.divisors = true, .ownRates = false}, kAll);
  const Outcome outcome =
      solvertest::SearchEverything(identity, {c.target.frequency, c.target.duty, c.target.tolerance, 0, 0});

  ASSERT_EQ(solution.candidates.empty(), !outcome.best.has_value());
  EXPECT_EQ(solution.candidates.size(), outcome.within);
  if (outcome.best) ExpectSame(solution.candidates.front(), *outcome.best, "best");
  if (outcome.bestClean) {
    const auto clean = std::find_if(solution.candidates.begin(), solution.candidates.end(),
                                    [](const Candidate& k) { return k.shape.clean(); });
    ASSERT_NE(clean, solution.candidates.end());
    ExpectSame(*clean, *outcome.bestClean, "best clean");
  }
  ASSERT_TRUE(solution.nearest.has_value());
  ASSERT_TRUE(outcome.nearest.has_value());
  EXPECT_NEAR(std::fabs(solution.nearest->worstErrorPpm()), std::fabs(outcome.nearest->rankPpm), 1e-6);
  for (std::size_t i = 1; i < solution.candidates.size(); ++i) {
    EXPECT_FALSE(RanksBefore(solution.candidates[i], solution.candidates[i - 1])) << i;
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const TargetCase& t : kTargets) {
    for (const char* d : kDevices) cases.push_back({t, d});
  }
  return cases;
}

std::string CaseTitle(const ::testing::TestParamInfo<Case>& row) {
  return std::string(row.param.target.name) + "_" + row.param.device;
}

INSTANTIATE_TEST_SUITE_P(Targets, AgainstEverySetting, ::testing::ValuesIn(AllCases()), CaseTitle);

struct OwnRateCase {
  const char* name;
  const char* chip;
  double frequency;
  double tolerance;
  std::uint32_t first, last;  // the rates asked for
};

class AgainstEveryOwnRate : public ::testing::TestWithParam<OwnRateCase> {};

// With the chip's own rates: every integer rate asked for, well beyond the
// span the target needs.
TEST_P(AgainstEveryOwnRate, FindsWhatTheLongWayFinds) {
  const OwnRateCase& c = GetParam();
  const platform::DeviceIdentity identity = ChipIdentity(c.chip);
  Target target;
  target.frequency = c.frequency;
  target.tolerance = c.tolerance;
  const Solution solution = Solve(target, DeviceRates(identity), {}, kAll);
  const Outcome outcome = solvertest::SearchEverything(identity, {c.frequency, 0.5, c.tolerance, c.first, c.last});

  ASSERT_EQ(solution.candidates.empty(), !outcome.best.has_value());
  ASSERT_TRUE(solution.nearest && outcome.nearest);
  EXPECT_NEAR(std::fabs(solution.nearest->worstErrorPpm()), std::fabs(outcome.nearest->rankPpm), 1e-6);
  if (!outcome.bestClean) return;
  const auto clean = std::find_if(solution.candidates.begin(), solution.candidates.end(),
                                  [](const Candidate& k) { return k.shape.clean(); });
  ASSERT_NE(clean, solution.candidates.end());
  EXPECT_EQ(clean->setting.pattern, outcome.bestClean->pattern);
  EXPECT_NEAR(clean->errorPpm, outcome.bestClean->errorPpm, 1e-6);
  EXPECT_EQ(clean->setting.needsOwnRate(), outcome.bestClean->ownRate != 0);
  if (clean->setting.needsOwnRate()) {
    // Asked for as the integer nearest to what the chip makes of it.
    const platform::MadeRate made = platform::rateMade(identity, clean->setting.ownRate);
    EXPECT_EQ(made.baud, clean->lineBaud);
    EXPECT_LE(std::fabs(clean->lineBaud - clean->setting.ownRate), 0.5 + clean->lineBaud * 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Chips, AgainstEveryOwnRate,
                         ::testing::Values(OwnRateCase{"Ir38kFt232r", "ft232r", 38000, 0.01, 50000, 500000},
                                           OwnRateCase{"Dcf77p5kCp2102", "cp2102", 77500, 0.01, 100000, 1000000},
                                           OwnRateCase{"Hz100kCh340", "ch340", 100000, 0.005, 190000, 1050000},
                                           OwnRateCase{"Hz120kPl2303hx", "pl2303hx", 120000, 0.01, 230000, 1260000},
                                           OwnRateCase{"Hz1kFt232r", "ft232r", 1000, 0.002, 1000, 13000},
                                           OwnRateCase{"Hz1MFt232rPastItsReach", "ft232r", 1e6, 0.01, 1000000, 4000000},
                                           OwnRateCase{"Hz1MCp2102PastItsReach", "cp2102", 1e6, 0.01, 500000, 2000000},
                                           OwnRateCase{"Hz1Cp2102BelowItsReach", "cp2102", 1, 0.01, 300, 400}),
                         testsupport::CaseName());

// The figures users work out by hand.
TEST(KnownSettings, OneKilohertzWithinATenthOfAPercentIsAFiveBitWave) {
  Target target;
  target.frequency = 1000;
  target.tolerance = 0.002;
  const Solution solution = Solve(target, DeviceRates(ChipIdentity("16550")));
  ASSERT_FALSE(solution.candidates.empty());
  const Candidate& best = solution.candidates.front();
  EXPECT_EQ(best.setting.divisor, 23u);
  EXPECT_EQ(best.shape.periodBits, 5);
  EXPECT_EQ(ReadoutFrequencyText(best), "1001.739");
  EXPECT_EQ(LineFrequencyText(best), "1001.739");
}

TEST(KnownSettings, ThirtyEightKilohertzOnAnFt232rNeedsItsOwnRate) {
  Target target;
  target.frequency = 38000;
  const Solution solution = Solve(target, DeviceRates(ChipIdentity("ft232r")));
  ASSERT_FALSE(solution.candidates.empty());
  const Candidate& best = solution.candidates.front();
  EXPECT_TRUE(best.setting.needsOwnRate());
  EXPECT_EQ(best.setting.pattern, 0x55);
  EXPECT_DOUBLE_EQ(best.lineBaud, 3e6 / 39.5);
  EXPECT_EQ(LineFrequencyText(best), "37974.684");

  const Solution standard = Solve(target, DeviceRates(ChipIdentity("ft232r")), {.divisors = true, .ownRates = false});
  EXPECT_TRUE(standard.candidates.empty());
  ASSERT_TRUE(standard.nearest);
  EXPECT_FALSE(standard.nearest->setting.needsOwnRate());
}

// What the read-out will show once the candidate is applied.
TEST(KnownSettings, TheReadoutShowsWhatTheSolverSays) {
  Target target;
  target.frequency = 2.8125;  // divisor 4096 with one pulse: an exact half
  target.tolerance = 1e-6;
  const Solution solution = Solve(target, DeviceRates({}));
  ASSERT_FALSE(solution.candidates.empty());
  EXPECT_EQ(ReadoutFrequencyText(solution.candidates.front(), ","), "2,813");
}

// A port's device is looked up once for a whole search, whatever the
// target: every rate after is the models' answer, as on the chip itself.
TEST(PortSearch, LooksTheDeviceUpOnceAndAnswersAsItsChip) {
  testsupport::FakePorts fake;
  testsupport::FakePorts::Device device;
  device.identity = ChipIdentity("ft232r");
  fake.addPort("COM3", device);
  platform::installPorts(&fake);
  for (const double frequency : {50.0, 38000.0, 1e6, 1e9}) {
    Target target;
    target.frequency = frequency;
    const int looks = fake.deviceLooks();
    const PortRates port("COM3");
    const Solution onPort = Solve(target, port);
    EXPECT_EQ(fake.deviceLooks() - looks, 1) << frequency;
    const Solution onChip = Solve(target, DeviceRates(device.identity));
    ASSERT_EQ(onPort.candidates.size(), onChip.candidates.size()) << frequency;
    for (std::size_t i = 0; i < onPort.candidates.size(); ++i)
      EXPECT_EQ(onPort.candidates[i].setting, onChip.candidates[i].setting) << frequency << " row " << i;
    ASSERT_TRUE(onPort.nearest && onChip.nearest);
    EXPECT_EQ(onPort.nearest->setting, onChip.nearest->setting) << frequency;
  }
  EXPECT_EQ(PortRates("COM3").device(), "FTDI FT232R");
  EXPECT_EQ(PortRates("COM9").device(), "");
  platform::installPorts(nullptr);
}

// The chips as their drivers and documents make them, the figures by hand.
// CP2102: the 76800 row's reload makes 24 MHz / 312 = 76923.08 baud, so 0x55
// there is 38461.54 Hz, +1.21 % from 38 kHz: past 1 %, within 2 %.
TEST(ChipRules, Cp2102sTableRowIsItsReloadNotTheNearestCount) {
  Target target;
  target.frequency = 38000;
  target.tolerance = 0.02;
  const Solution solution = Solve(target, DeviceRates(ChipIdentity("cp2102")), {}, kAll);
  const auto row = std::find_if(solution.candidates.begin(), solution.candidates.end(), [](const Candidate& c) {
    return c.setting.ownRate != 0 && c.setting.ownRate >= 64112 && c.setting.ownRate <= 77608 && c.setting.pattern == 0x55;
  });
  ASSERT_NE(row, solution.candidates.end());
  EXPECT_NEAR(row->lineBaud, 24e6 / 312, 1e-6);
  EXPECT_NEAR(row->frequency, 24e6 / 312 / 2, 1e-6);
  EXPECT_TRUE(row->lineKnown);
  target.tolerance = 0.01;
  for (const Candidate& c : Solve(target, DeviceRates(ChipIdentity("cp2102")), {}, kAll).candidates)
    EXPECT_NE(c.lineBaud, 24e6 / 312) << c.setting.ownRate;
}

// 2273 Hz on a CH340: divisor 5 (23040 baud) with 0xF0 makes 2272.73 Hz on the
// limited kind and 2307.69 Hz (+1.52 %) on the other; what ranks first is a
// setting both kinds make within 1 %.
TEST(ChipRules, Ch340RowsSayWhatEachKindMakes) {
  Target target;
  target.frequency = 2273;
  const Solution solution = Solve(target, DeviceRates(ChipIdentity("ch340")), {}, kAll);
  const auto five = std::find_if(solution.candidates.begin(), solution.candidates.end(), [](const Candidate& c) {
    return c.setting.divisor == 5 && c.setting.pattern == 0xF0;
  });
  ASSERT_NE(five, solution.candidates.end());
  EXPECT_NEAR(five->frequency, 48e6 / (64 * 33) / 10, 1e-9);
  EXPECT_NEAR(five->otherFrequency, 48e6 / (32 * 65) / 10, 1e-9);
  EXPECT_NEAR(five->otherErrorPpm, (48e6 / (32 * 65) / 10 / 2273 - 1) * 1e6, 1e-6);
  EXPECT_FALSE(five->otherWithin);
  ASSERT_FALSE(solution.candidates.empty());
  EXPECT_TRUE(solution.candidates.front().otherWithin);
  EXPECT_LE(std::fabs(solution.candidates.front().worstErrorPpm()), 1e4);
}

// Above 500 kbaud a CH34x holds the stop bit 2 us: at 3 Mbaud a frame of 0x55
// lasts 15 bit-times, five pulses in 5 us: 1 MHz and uneven. 1.5 MHz is past
// its reach, and its highest clean wave is 0x55 at 500 kbaud, 250 kHz.
TEST(ChipRules, Ch34xStopBitStretchesItsFastFrames) {
  const DeviceRates ch340(ChipIdentity("ch340"));
  Target target;
  target.frequency = 1.5e6;
  const Solution past = Solve(target, ch340);
  EXPECT_TRUE(past.candidates.empty());
  ASSERT_TRUE(past.nearest.has_value());
  EXPECT_LE(past.nearest->frequency, 1e6 + 1e-6);

  target.frequency = 1e6;
  const Solution mega = Solve(target, ch340);
  ASSERT_FALSE(mega.candidates.empty());
  EXPECT_EQ(mega.candidates.front().setting.ownRate, 3'000'000u);
  EXPECT_EQ(mega.candidates.front().setting.pattern, 0x55);
  EXPECT_FALSE(mega.candidates.front().shape.clean());
  EXPECT_NEAR(mega.candidates.front().frequency, 1e6, 1e-6);

  target.frequency = 250e3;
  const Solution clean = Solve(target, ch340);
  ASSERT_FALSE(clean.candidates.empty());
  EXPECT_TRUE(clean.candidates.front().shape.clean());
  EXPECT_EQ(clean.candidates.front().setting.ownRate, 500'000u);
  EXPECT_NEAR(clean.candidates.front().frequency, 250e3, 1e-6);
  target.frequency = 300e3;
  for (const Candidate& c : Solve(target, ch340, {}, kAll).candidates) EXPECT_FALSE(c.shape.clean());
  // The FT232R's 3 Mbaud stays 1.5 MHz and clean.
  target.frequency = 1.5e6;
  const Solution ftdi = Solve(target, DeviceRates(ChipIdentity("ft232r")));
  ASSERT_FALSE(ftdi.candidates.empty());
  EXPECT_TRUE(ftdi.candidates.front().shape.clean());
  EXPECT_NEAR(ftdi.candidates.front().frequency, 1.5e6, 1e-6);
}

// The CP2101, the CP2108 and the PL2303's listed rates are offered at the
// rate the chip is handed, marked nominal: 4800 Hz is 0x55 at 9600 baud.
TEST(ChipRules, NominalRatesAreOfferedAndSaidToBeNominal) {
  Target target;
  target.frequency = 4800;
  for (const char* chip : {"cp2101", "cp2108", "pl2303hx"}) {
    const Solution solution = Solve(target, DeviceRates(ChipIdentity(chip)));
    ASSERT_FALSE(solution.candidates.empty()) << chip;
    const Candidate& best = solution.candidates.front();
    EXPECT_EQ(best.setting.divisor, 12u) << chip;
    EXPECT_EQ(best.setting.pattern, 0x55) << chip;
    EXPECT_TRUE(best.nominal) << chip;
    EXPECT_FALSE(best.lineKnown) << chip;
    EXPECT_NEAR(best.frequency, 4800, 1e-9) << chip;
  }
  // A rate of the chip's own past 115200: 460800 on the CP2101 for 230.4 kHz.
  target.frequency = 230400;
  const Solution own = Solve(target, DeviceRates(ChipIdentity("cp2101")));
  ASSERT_FALSE(own.candidates.empty());
  EXPECT_EQ(own.candidates.front().setting.ownRate, 460800u);
  EXPECT_TRUE(own.candidates.front().nominal);
}

TEST(ChipCatalogue, EachNameIsTheChipItsModelTakes) {
  const std::pair<const char*, const char*> kFamilies[] = {
      {"16550", "16550 UART"},          {"ft232r", "FTDI FT232R"},         {"ft232h", "FTDI FT232H"},
      {"ft8u232am", "FTDI FT8U232AM"},  {"cp2102", "Silicon Labs CP2102"}, {"cp2102n", "Silicon Labs CP2102N"},
      {"cp2108", "Silicon Labs CP2108"}, {"ch340", "WCH CH340/CH341"},     {"pl2303hx", "Prolific PL2303HX"},
      {"pl2303h", "Prolific PL2303H (legacy)"}, {"pl2303ta", "Prolific PL2303TA"}, {"pl2303g", "Prolific PL2303G"},
  };
  for (const auto& [name, family] : kFamilies) EXPECT_EQ(platform::familyName(ChipIdentity(name)), family) << name;
  for (const Chip& chip : Chips()) EXPECT_FALSE(platform::familyName(chip.identity).empty()) << chip.name;
  EXPECT_EQ(FindChip("FT232R"), FindChip("ft232r"));
  EXPECT_EQ(FindChip("ft232"), nullptr);
}

}  // namespace
}  // namespace talmir::solver
