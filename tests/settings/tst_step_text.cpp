// The spinners' format.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "settings/step_text.h"
#include "tests/support/case_name.h"

namespace talmir::settings {
namespace {

using talmir::testsupport::PrintTo;

struct StepTextCase {
  const char* name;
  std::int32_t value;
  const char* text;
};

class StepFormat : public testing::TestWithParam<StepTextCase> {};

TEST_P(StepFormat, FiveCharactersZeroPaddedAfterTheSign) {
  EXPECT_EQ(StepText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StepFormat,
    testing::Values(StepTextCase{"Zero", 0, "00000"}, StepTextCase{"One", 1, "00001"},
                    StepTextCase{"Hundred", 100, "00100"}, StepTextCase{"MinusFive", -5, "-0005"},
                    StepTextCase{"MinusFiveHundred", -500, "-0500"},
                    StepTextCase{"MinusLowest", -9999, "-9999"},
                    StepTextCase{"Highest", 65535, "65535"},
                    StepTextCase{"HighestStep", 75535, "75535"},
                    StepTextCase{"Longer", 123456, "123456"}),
    talmir::testsupport::CaseName());

}  // namespace
}  // namespace talmir::settings
