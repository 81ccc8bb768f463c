// The conversions of the divisor field's text and the spinners' format.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "settings/int_text.h"

namespace talmir::settings {
namespace {

struct ConversionCase {
  const char* name;
  const char* text;
  std::optional<std::int32_t> value;
};
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, StrictGivesTheNumberOrNothing) {
  EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

TEST_P(Conversion, LenientFallsBackOnlyForNoNumber) {
  // Both fallbacks tell a real zero from the fallback.
  for (const std::int32_t fallback : {0, -77}) {
    EXPECT_EQ(StrToIntDef(GetParam().text, fallback), GetParam().value.value_or(fallback));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Conversion,
    testing::Values(
        ConversionCase{"FiveDigits", "01234", 1234}, ConversionCase{"Zeros", "00000", 0},
        ConversionCase{"OneDigit", "7", 7}, ConversionCase{"Highest", "65535", 65535},
        ConversionCase{"AboveHighest", "75535", 75535},
        ConversionCase{"MinusPadded", "-0005", -5}, ConversionCase{"MinusFour", "-9999", -9999},
        ConversionCase{"Plus", "+12", 12}, ConversionCase{"MinusZero", "-0", 0},
        ConversionCase{"Empty", "", std::nullopt},
        ConversionCase{"SignAlone", "-", std::nullopt},
        ConversionCase{"TrailingSpace", "0123 ", std::nullopt},
        ConversionCase{"InnerSpace", "12 34", std::nullopt},
        ConversionCase{"LeadingSpace", " 123", std::nullopt},
        ConversionCase{"TwoSigns", "--5", std::nullopt},
        ConversionCase{"SignAfterDigits", "5-", std::nullopt},
        ConversionCase{"Letter", "12a", std::nullopt},
        ConversionCase{"Hex", "0x10", std::nullopt},
        ConversionCase{"Int32Max", "2147483647", 2147483647},
        ConversionCase{"Int32Min", "-2147483648", INT32_MIN},
        ConversionCase{"AboveInt32", "2147483648", std::nullopt},
        ConversionCase{"BelowInt32", "-2147483649", std::nullopt},
        ConversionCase{"ManyDigits", "99999999999999999999", std::nullopt},
        ConversionCase{"ManyLeadingZeros", "0000000000000000000042", 42}),
    [](const auto& row) { return std::string(row.param.name); });

struct StepTextCase {
  const char* name;
  std::int32_t value;
  const char* text;
};
void PrintTo(const StepTextCase& c, std::ostream* os) { *os << c.name; }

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
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace talmir::settings
