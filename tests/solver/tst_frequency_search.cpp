#include <gtest/gtest.h>

#include "solver/chip_catalogue.h"
#include "solver/frequency_search.h"

namespace talmir::solver {
namespace {

TEST(FrequencySearch, SaysWhatIsWrongWithTheTexts) {
  const DeviceRates line({});
  FrequencySearch search(line);
  search.Search("", "");
  EXPECT_EQ(search.state(), FrequencySearch::State::NoFrequency);
  search.Search("38q", "");
  EXPECT_EQ(search.state(), FrequencySearch::State::NoFrequency);
  search.Search("1k", "0");
  EXPECT_EQ(search.state(), FrequencySearch::State::NoDuty);
  EXPECT_TRUE(search.rows().empty());
  EXPECT_FALSE(search.Choice(0));
}

TEST(FrequencySearch, ListsTheBestAndGivesTheirSettings) {
  const DeviceRates line({});
  FrequencySearch search(line);
  search.Search("1k", " 20 ");
  ASSERT_EQ(search.state(), FrequencySearch::State::Found);
  ASSERT_FALSE(search.rows().empty());
  EXPECT_LE(search.rows().size(), kSearchRows);
  const std::optional<Setting> best = search.Choice(0);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->divisor, 23u);
  EXPECT_EQ(best->pattern, 0xEF);
  EXPECT_FALSE(search.Choice(search.rows().size()));
}

// A rate of the chip's own is shown but not handed to the window.
TEST(FrequencySearch, RateOfTheChipsOwnIsNoChoice) {
  const DeviceRates line(FindChip("ft232r")->identity);
  FrequencySearch search(line);
  search.Search("38k", "");
  ASSERT_EQ(search.state(), FrequencySearch::State::Found);
  ASSERT_TRUE(search.rows().front().setting.needsOwnRate());
  EXPECT_FALSE(search.Choice(0));
}

TEST(FrequencySearch, OutOfReachGivesTheNearestAlone) {
  const DeviceRates line(FindChip("16550")->identity);
  FrequencySearch search(line);
  search.Search("1M", "");
  ASSERT_EQ(search.state(), FrequencySearch::State::OutOfReach);
  ASSERT_EQ(search.rows().size(), 1u);
  EXPECT_EQ(search.Choice(0), (Setting{1, 0, 0x55}));
}

}  // namespace
}  // namespace talmir::solver
