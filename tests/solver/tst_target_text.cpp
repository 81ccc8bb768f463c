#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "solver/target_text.h"

#include "tests/support/case_name.h"

namespace talmir::solver {
namespace {

struct TextCase {
  const char* name;
  const char* text;
  std::optional<double> value;
};

class FrequencyText : public ::testing::TestWithParam<TextCase> {};
TEST_P(FrequencyText, Reads) {
  const std::optional<double> read = ReadFrequency(GetParam().text);
  ASSERT_EQ(read.has_value(), GetParam().value.has_value()) << GetParam().text;
  if (read) {
    EXPECT_DOUBLE_EQ(*read, *GetParam().value);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Texts, FrequencyText,
    ::testing::Values(TextCase{"Hertz", "50", 50.0}, TextCase{"Kilo", "38k", 38000.0},
                      TextCase{"KiloComma", "38,5k", 38500.0}, TextCase{"KiloPoint", "38.5k", 38500.0},
                      TextCase{"KiloHertzSpaced", " 77.5 kHz ", 77500.0}, TextCase{"Mega", "1.5M", 1.5e6},
                      TextCase{"MegaHertz", "1 MHz", 1e6}, TextCase{"WithHz", "50Hz", 50.0},
                      TextCase{"Fraction", "0,25", 0.25}, TextCase{"Zero", "0", std::nullopt},
                      TextCase{"Empty", "", std::nullopt}, TextCase{"UnitAlone", "kHz", std::nullopt},
                      TextCase{"TwoSeparators", "1.000,5", std::nullopt},
                      TextCase{"TrailingSeparator", "38.", std::nullopt},
                      TextCase{"Milli", "5m", std::nullopt}, TextCase{"Negative", "-5", std::nullopt},
                      TextCase{"Exponent", "1e3", std::nullopt}, TextCase{"TooHigh", "101M", std::nullopt},
                      TextCase{"Words", "fast", std::nullopt}),
    testsupport::CaseName());

class DutyText : public ::testing::TestWithParam<TextCase> {};
TEST_P(DutyText, Reads) {
  const std::optional<double> read = ReadDuty(GetParam().text);
  ASSERT_EQ(read.has_value(), GetParam().value.has_value()) << GetParam().text;
  if (read) {
    EXPECT_DOUBLE_EQ(*read, *GetParam().value);
  }
}
INSTANTIATE_TEST_SUITE_P(Texts, DutyText,
                         ::testing::Values(TextCase{"Half", "50", 0.5}, TextCase{"Percent", "20 %", 0.2},
                                           TextCase{"Comma", "33,5", 0.335}, TextCase{"None", "0", std::nullopt},
                                           TextCase{"All", "100", std::nullopt},
                                           TextCase{"Empty", "", std::nullopt}),
                         testsupport::CaseName());

class ToleranceText : public ::testing::TestWithParam<TextCase> {};
TEST_P(ToleranceText, Reads) {
  const std::optional<double> read = ReadTolerance(GetParam().text);
  ASSERT_EQ(read.has_value(), GetParam().value.has_value()) << GetParam().text;
  if (read) {
    EXPECT_DOUBLE_EQ(*read, *GetParam().value);
  }
}
INSTANTIATE_TEST_SUITE_P(Texts, ToleranceText,
                         ::testing::Values(TextCase{"PercentPlain", "1", 0.01}, TextCase{"Percent", "0.2%", 0.002},
                                           TextCase{"Ppm", "500ppm", 0.0005}, TextCase{"PpmSpaced", "50 ppm", 5e-5},
                                           TextCase{"Most", "10%", 0.1}, TextCase{"TooWide", "11", std::nullopt},
                                           TextCase{"None", "0ppm", std::nullopt}),
                         testsupport::CaseName());

TEST(NumberTexts, CarryTheSignAndTheSeparator) {
  EXPECT_EQ(FixedText(1001.7391, 3, ","), "1001,739");
  EXPECT_EQ(PpmText(1739.13), "+1739.1");
  EXPECT_EQ(PpmText(-665.74, ","), "-665,7");
  EXPECT_EQ(PpmText(-0.04), "0.0");
}

}  // namespace
}  // namespace talmir::solver
