// The paced USB stream on model time (paced_usb_run.h): the simulated
// adapter's line, its buffer beyond a purge's reach, its rate a little off
// what the rate model says, the worker's wake-ups late.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "generator/usb_pacer.h"
#include "tests/support/case_name.h"
#include "tests/support/paced_usb_run.h"

namespace talmir::generator {
namespace {

using testsupport::CaseName;
using testsupport::PacedUsbRun;
using testsupport::PacedUsbSpec;
using std::chrono::microseconds;

constexpr long kTransfer = 64;

struct LineCase {
  const char* name;
  std::uint32_t baud;
  double factor;
  std::int64_t frames;
};

class PacedLine : public ::testing::TestWithParam<LineCase> {};

// No gap however far the line is off its model, a click meets no more than
// the depth kept (and the drift it allows) unless it came while the pacer
// was filling the buffer, and the rate it learnt is the line's.
TEST_P(PacedLine, FollowsClicksWithoutAGap) {
  PacedUsbSpec spec;
  spec.baud = GetParam().baud;
  spec.factor = GetParam().factor;
  spec.frames = GetParam().frames;
  spec.clickEvery = 2'000;
  const PacedUsbRun run = testsupport::RunPacedUsb(spec);
  EXPECT_EQ(run.gaps, 0);
  ASSERT_GT(run.clicks.size(), 10u);
  std::vector<long> old;
  for (std::size_t i = 0; i < run.clicks.size(); ++i) {
    const long reach = run.clicks[i].learning ? static_cast<long>(spec.buffer) + kTransfer
                                             : run.depth + UsbPacer::kDriftAllowance;
    EXPECT_LE(run.clicks[i].oldFrames, reach) << "click " << i;
    old.push_back(run.clicks[i].oldFrames);
  }
  // Filling is the exception: the typical click finds the buffer shallow.
  std::sort(old.begin(), old.end());
  EXPECT_LE(old[old.size() / 2], run.depth + UsbPacer::kDriftAllowance);
  const double lineRate = spec.baud / 10.0 * spec.factor;
  EXPECT_LT(std::fabs(run.rate - lineRate) / lineRate, 0.001) << run.rate;
}

INSTANTIATE_TEST_SUITE_P(Cases, PacedLine,
                         ::testing::Values(LineCase{"At115200ThreePercentSlow", 115200, 0.97, 100'000},
                                           LineCase{"At115200OnItsModel", 115200, 1.0, 100'000},
                                           LineCase{"At115200ThreePercentFast", 115200, 1.03, 100'000},
                                           LineCase{"At9600ThreePercentSlow", 9600, 0.97, 100'000},
                                           LineCase{"At9600ThreePercentFast", 9600, 1.03, 100'000}),
                         CaseName());

struct LateCase {
  const char* name;
  microseconds hiccup;
  bool gaps;
};

class LateWakeUps : public ::testing::TestWithParam<LateCase> {};

// The depth covers a wake-up late by up to the cover it was sized for; one
// much later runs the buffer dry, which shows that the run sees a gap.
TEST_P(LateWakeUps, GapOnlyBeyondTheCover) {
  PacedUsbSpec spec;
  spec.factor = 1.03;
  spec.frames = 100'000;
  spec.hiccupEvery = 50;
  spec.hiccup = GetParam().hiccup;
  const PacedUsbRun run = testsupport::RunPacedUsb(spec);
  EXPECT_EQ(run.gaps > 0, GetParam().gaps) << run.gaps << " gaps";
}

INSTANTIATE_TEST_SUITE_P(Cases, LateWakeUps,
                         ::testing::Values(LateCase{"WithinTheCover", microseconds(3'500), false},
                                           LateCase{"FarBeyondIt", microseconds(20'000), true}),
                         CaseName());

TEST(UsbPacerFits, OnlyWhereTheDepthIsWellShortOfTheBuffer) {
  // An FT232R at 115200 and at 300 baud; at 3 Mbaud the depth alone passes its buffer.
  EXPECT_TRUE(UsbPacer::Fits({11520, 128}));
  EXPECT_TRUE(UsbPacer::Fits({30, 128}));
  EXPECT_FALSE(UsbPacer::Fits({300'000, 128}));
  EXPECT_FALSE(UsbPacer::Fits({11520, 0}));
}

}  // namespace
}  // namespace talmir::generator
