// The glyph rule and the toggles of the data cells.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "generator/gen_state.h"
#include "line/readout.h"
#include "settings/pattern_editor.h"
#include "tests/settings/editor_fixture.h"
#include "tests/support/case_name.h"

namespace talmir::settings::test {
namespace {

using talmir::testsupport::PrintTo;

using Glyphs = std::array<int, kCellCount>;

Glyphs RuleFor(std::uint8_t pattern) {
  Glyphs glyphs{};
  for (int cell = 1; cell <= kCellCount; ++cell) glyphs.at(static_cast<std::size_t>(cell - 1)) = CellGlyph(pattern, cell);
  return glyphs;
}

struct GlyphCase {
  const char* name;
  std::uint8_t pattern;
  Glyphs glyphs;
};

class GlyphRule : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphRule, GivesTheCellsOfThePattern) { EXPECT_EQ(RuleFor(GetParam().pattern), GetParam().glyphs); }

TEST_P(GlyphRule, ShowPatternDrawsAllTenCellsInOrder) {
  EditorFixture f;
  generator::Pattern = GetParam().pattern;
  f.pattern.ShowPattern();
  EXPECT_EQ(f.cells.glyphs, GetParam().glyphs);
  EXPECT_EQ(f.cells.redrawn, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, GlyphRule,
    testing::Values(GlyphCase{"StartUp55", 0x55, {2, 1, 2, 1, 2, 1, 2, 1, 2, 1}},
                    GlyphCase{"None00", 0x00, {2, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                    GlyphCase{"AllFF", 0xFF, {2, 1, 3, 3, 3, 3, 3, 3, 3, 3}},
                    GlyphCase{"AA", 0xAA, {2, 0, 1, 2, 1, 2, 1, 2, 1, 3}},
                    GlyphCase{"LowNibble0F", 0x0F, {2, 1, 3, 3, 3, 2, 0, 0, 0, 1}},
                    GlyphCase{"Toggled54", 0x54, {2, 0, 0, 1, 2, 1, 2, 1, 2, 1}},
                    GlyphCase{"ToggledD5", 0xD5, {2, 1, 2, 1, 2, 1, 2, 1, 3, 3}}),
    talmir::testsupport::CaseName());

// The glyph of every cell, for every pattern, from the line it stands on:
// the level before the cell and its own.
TEST(GlyphRule, EveryCellOfEveryPatternJoinsTheLine) {
  for (int p = 0; p < 256; ++p) {
    std::array<int, kCellCount + 1> line{1, 0};  // idle, start bit
    for (int k = 0; k < 8; ++k) line.at(static_cast<std::size_t>(k + 2)) = (p >> k) & 1;
    line.at(10) = 1;  // stop bit
    for (int cell = 1; cell <= kCellCount; ++cell) {
      const auto c = static_cast<std::size_t>(cell);
      ASSERT_EQ(CellGlyph(static_cast<std::uint8_t>(p), cell), 2 * line.at(c - 1) + line.at(c))
          << "pattern " << p << ", cell " << cell;
    }
    EXPECT_EQ(CellGlyph(static_cast<std::uint8_t>(p), 1), 2);
  }
}

struct ToggleCase {
  const char* name;
  int bit;
  std::uint8_t pattern;  // after the toggle from 0x55
  int pulses;
};

class Toggle : public testing::TestWithParam<ToggleCase> {
 protected:
  void click(int bit) {
    switch (bit) {
      case 0: f.pattern.Bit0Click(); break;
      case 1: f.pattern.Bit1Click(); break;
      case 2: f.pattern.Bit2Click(); break;
      case 3: f.pattern.Bit3Click(); break;
      case 4: f.pattern.Bit4Click(); break;
      case 5: f.pattern.Bit5Click(); break;
      case 6: f.pattern.Bit6Click(); break;
      case 7: f.pattern.Bit7Click(); break;
      default: FAIL() << "no bit " << bit;
    }
  }

  EditorFixture f;
};

TEST_P(Toggle, InvertsOneBitRedrawsTwoCellsAndRefreshesTheReadOut) {
  const ToggleCase& c = GetParam();
  f.pattern.ShowPattern();
  f.cells.redrawn.clear();
  click(c.bit);
  EXPECT_EQ(generator::Pattern.load(), c.pattern);
  EXPECT_EQ(f.cells.redrawn, (std::vector<int>{c.bit + 2, c.bit + 3}));
  EXPECT_EQ(f.cells.glyphs, RuleFor(c.pattern));
  ASSERT_EQ(f.field.readouts().size(), 1U);
  EXPECT_EQ(f.field.readouts().back(), line::ReadoutText(1, c.pulses, "."));
}

TEST_P(Toggle, TwoClicksRestorePatternAndCells) {
  const int bit = GetParam().bit;
  f.pattern.ShowPattern();
  click(bit);
  click(bit);
  EXPECT_EQ(generator::Pattern.load(), generator::kDefaultPattern);
  EXPECT_EQ(f.cells.glyphs, RuleFor(generator::kDefaultPattern));
  ASSERT_EQ(f.field.readouts().size(), 2U);
  EXPECT_EQ(f.field.readouts().back(), "57600.000 Гц / 0.087 мс");
}

INSTANTIATE_TEST_SUITE_P(
    Bits, Toggle,
    testing::Values(ToggleCase{"Bit0", 0, 0x54, 4}, ToggleCase{"Bit1", 1, 0x57, 4},
                    ToggleCase{"Bit2", 2, 0x51, 4}, ToggleCase{"Bit3", 3, 0x5D, 4},
                    ToggleCase{"Bit4", 4, 0x45, 4}, ToggleCase{"Bit5", 5, 0x75, 4},
                    ToggleCase{"Bit6", 6, 0x15, 4}, ToggleCase{"Bit7", 7, 0xD5, 4}),
    talmir::testsupport::CaseName());

TEST(ToggleReadOut, Bit0Of55KeepsThePeriodAndFollowsThePulses) {
  EditorFixture f;
  f.pattern.Bit0Click();
  EXPECT_EQ(f.field.readouts().back(), "46080.000 Гц / 0.087 мс");
}

// The divisor is what it was: a toggle refreshes the read-out and tells the
// worker, and makes no purge (which would cut a stream) and no rate call.
TEST(ToggleReadOut, WithAPortOpenTheToggleLeavesThePortAlone) {
  EditorFixture f;
  f.field.show("00012");
  f.divisor.BaudEditChange();
  f.startStream();
  f.pattern.Bit5Click();
  EXPECT_EQ(f.journal.only({"readout", "suspend", "purge", "setSettings", "resume", "pattern changed"}),
            (std::vector<std::string>{"pattern changed", "readout 3840.000 Гц / 1.042 мс"}));
}

}  // namespace
}  // namespace talmir::settings::test
