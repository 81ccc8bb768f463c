// The solver against every rate each catalogued chip's line carries, found
// the long way (EveryRate) and ranked as the ranking weighs it (the stop bit
// as the chip holds it, the worse of a CH34x's two kinds): over targets from 1 Hz to 10 MHz and past either
// end, several duties and tolerances, the same settings within the
// tolerance in the same order, the first ten alike, and the same nearest.
// A chip's rate the solver does not step to is missing here.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/own_rate.h"
#include "solver/chip_catalogue.h"
#include "solver/frequency_solver.h"
#include "tests/solver/brute_force.h"

namespace talmir::solver {
namespace {

using solvertest::EveryRate;
using solvertest::Ranked;
using solvertest::Tried;

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

std::vector<double> Frequencies() {
  std::vector<double> all = {0.1, 100e6, 1e9};
  for (double f = 1; f <= 10e6; f *= 1.37) all.push_back(f);
  all.push_back(38000);
  all.push_back(1e6);
  all.push_back(10e6);
  return all;
}

constexpr double kTolerances[] = {0.001, 0.01, 0.05};

std::string Describe(const Candidate& c) {
  std::ostringstream text;
  text << (c.setting.needsOwnRate() ? "own " : "divisor ")
       << (c.setting.needsOwnRate() ? c.setting.ownRate : c.setting.divisor) << " pattern "
       << int{c.setting.pattern} << " line " << c.lineBaud << " error " << c.errorPpm << " ppm, worst "
       << c.worstErrorPpm() << " ppm";
  return text.str();
}

std::string Describe(const Tried& t) {
  std::ostringstream text;
  text << (t.ownRate != 0 ? "own " : "divisor ") << (t.ownRate != 0 ? t.ownRate : t.divisor) << " pattern "
       << int{t.pattern} << " error " << t.errorPpm << " ppm, worst " << t.rankPpm << " ppm";
  return text.str();
}

// Alike in what the ranking weighs; the request a chip's own rate is asked
// for by may differ where two are as near.
bool Alike(const Candidate& c, const Tried& t) {
  return c.shape.clean() == t.clean && std::fabs(c.errorPpm - t.errorPpm) <= 1e-6 &&
         std::fabs(c.worstErrorPpm() - t.rankPpm) <= 1e-6 && c.dutyError == t.dutyError &&
         c.setting.needsOwnRate() == (t.ownRate != 0) && (t.ownRate != 0 || c.setting.divisor == t.divisor);
}

// One long way a chip, for all its targets.
const EveryRate& EveryRateOf(const Chip& chip) {
  static std::map<std::string, std::unique_ptr<EveryRate>> found;
  auto& every = found[std::string(chip.name)];
  if (!every) every = std::make_unique<EveryRate>(chip.identity);
  return *every;
}

class EveryChip : public ::testing::TestWithParam<Chip> {};

TEST_P(EveryChip, SolvesAsEveryRateTheLineCarriesSays) {
  const Chip& chip = GetParam();
  const EveryRate& every = EveryRateOf(chip);
  const DeviceRates line(chip.identity);
  for (const double frequency : Frequencies()) {
    for (const double tolerance : kTolerances) {
      for (const std::optional<double> duty : {std::optional<double>(), std::optional<double>(0.3)}) {
        if (::testing::Test::HasFailure()) return;  // the first target that fails tells
        Target target;
        target.frequency = frequency;
        target.tolerance = tolerance;
        target.duty = duty;
        SCOPED_TRACE(testing::Message() << chip.name << " " << frequency << " Hz within " << tolerance
                                        << (duty ? " duty 0.3" : ""));
        const Ranked ranked = every.Rank({frequency, target.wantedDuty(), tolerance, 0, 0});
        const Solution all = Solve(target, line, {}, kAll);
        const Solution ten = Solve(target, line, {}, 10);
        EXPECT_EQ(all.candidates.size(), ranked.within.size());
        for (std::size_t i = 0; i < std::min(all.candidates.size(), ranked.within.size()); ++i) {
          if (Alike(all.candidates[i], ranked.within[i])) continue;
          ADD_FAILURE() << "row " << i << ": " << Describe(all.candidates[i]) << ", the long way "
                        << Describe(ranked.within[i]);
          break;
        }
        ASSERT_EQ(ten.candidates.size(), std::min<std::size_t>(10, ranked.within.size()));
        for (std::size_t i = 0; i < ten.candidates.size(); ++i) {
          EXPECT_TRUE(Alike(ten.candidates[i], ranked.within[i]))
              << "row " << i << " of ten: " << Describe(ten.candidates[i]) << ", the long way "
              << Describe(ranked.within[i]);
        }
        ASSERT_EQ(all.nearest.has_value(), ranked.nearest.has_value());
        if (ranked.nearest) {
          EXPECT_NEAR(std::fabs(all.nearest->worstErrorPpm()), std::fabs(ranked.nearest->rankPpm), 1e-6)
              << Describe(*all.nearest) << ", the long way " << Describe(*ranked.nearest);
          EXPECT_NEAR(std::fabs(ten.nearest->worstErrorPpm()), std::fabs(ranked.nearest->rankPpm), 1e-6);
        }
      }
    }
  }
}

// The long way stops at kEveryRateTop: past it no chip makes a rate of its
// own the port takes, checked every 997th integer up to the highest asked.
TEST_P(EveryChip, MakesNoRateOfItsOwnPastTheLongWaysTop) {
  const Chip& chip = GetParam();
  for (std::uint32_t r = EveryRate::kEveryRateTop; r <= platform::kHighestOwnRate; r += 997)
    ASSERT_FALSE(platform::ownRateTaken(platform::ownRateOf(chip.identity, r), r)) << chip.name << " " << r;
}

std::string ChipTitle(const ::testing::TestParamInfo<Chip>& row) {
  std::string name;
  for (const char c : row.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryChip, ::testing::ValuesIn(Chips().begin(), Chips().end()), ChipTitle);

}  // namespace
}  // namespace talmir::solver
