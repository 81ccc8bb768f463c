// The divisor field kept in range: typing, clearing and the five spinners.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "line/readout.h"
#include "settings/divisor_editor.h"
#include "tests/settings/editor_fixture.h"
#include "tests/support/case_name.h"

namespace talmir::settings::test {
namespace {

using talmir::testsupport::PrintTo;

enum class Spinner { None, U10000, U1000, U100, U10, U1 };

struct FieldCase {
  const char* name;
  const char* start;            // what the field shows first
  std::function<void(EditorFixture&)> act;
  std::vector<std::string> writes;  // what the editor wrote, in order
  const char* end;              // what the field shows at the end
};

class Field : public testing::TestWithParam<FieldCase> {
 protected:
  EditorFixture f;
};

std::function<void(EditorFixture&)> Type(int position, char digit) {
  return [=](EditorFixture& f) { f.field.type(position, digit); };
}
std::function<void(EditorFixture&)> Clear(int position) {
  return [=](EditorFixture& f) { f.field.clear(position); };
}
std::function<void(EditorFixture&)> ClearAll() {
  return [](EditorFixture& f) { f.field.clearAll(); };
}
std::function<void(EditorFixture&)> Spin(Spinner spinner, UpDownDirection direction) {
  return [=](EditorFixture& f) {
    bool allowChange = true;
    switch (spinner) {
      case Spinner::U10000: f.divisor.UpDown10000ChangingEx(allowChange, direction); break;
      case Spinner::U1000: f.divisor.UpDown1000ChangingEx(allowChange, direction); break;
      case Spinner::U100: f.divisor.UpDown100ChangingEx(allowChange, direction); break;
      case Spinner::U10: f.divisor.UpDown10ChangingEx(allowChange, direction); break;
      case Spinner::U1: f.divisor.UpDown1ChangingEx(allowChange, direction); break;
      case Spinner::None: FAIL();
    }
    // The spinner itself never moves, whatever was asked.
    EXPECT_FALSE(allowChange);
  };
}

constexpr auto Up = UpDownDirection::Up;
constexpr auto Down = UpDownDirection::Down;

TEST_P(Field, EndsInRangeAfterTheExpectedWrites) {
  const FieldCase& c = GetParam();
  f.field.show(c.start);
  c.act(f);
  EXPECT_EQ(f.field.writes(), c.writes);
  EXPECT_EQ(f.field.shown(), c.end);
  // One read-out per change, whatever bounds it took, with the divisor the
  // field ends at.
  ASSERT_EQ(f.field.readouts().size(), 1u);
  EXPECT_EQ(f.field.readouts().front(), line::ReadoutText(std::stoi(f.field.divisorText()), 5, "."));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, Field,
    testing::Values(
        FieldCase{"TypeZeroOverUnitsOf00001", "00001", Type(4, '0'), {"00001"}, "00001"},
        FieldCase{"TypeSevenOverFirstOf65535", "65535", Type(0, '7'), {"65535"}, "65535"},
        FieldCase{"TypeInRangeStays", "00012", Type(2, '5'), {}, "00512"},
        FieldCase{"TypeAboveByOne", "65535", Type(4, '6'), {"65535"}, "65535"},
        FieldCase{"ClearUnitsOf01234", "01234", Clear(4), {"00001"}, "00001"},
        FieldCase{"ClearMiddleOf01234", "01234", Clear(2), {"00001"}, "00001"},
        FieldCase{"ClearLeadingOf01234", "01234", Clear(0), {}, "_1234"},
        FieldCase{"ClearWholeField", "01234", ClearAll(), {"00001"}, "00001"}),
    talmir::testsupport::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Spinners, Field,
    testing::Values(
        FieldCase{"Units1DownAt1", "00001", Spin(Spinner::U1, Down), {"00000", "00001"}, "00001"},
        FieldCase{"Units10000DownAt1", "00001", Spin(Spinner::U10000, Down), {"-9999", "00001"}, "00001"},
        FieldCase{"Units1000DownAt500", "00500", Spin(Spinner::U1000, Down), {"-0500", "00001"}, "00001"},
        FieldCase{"Units100DownAt100", "00100", Spin(Spinner::U100, Down), {"00000", "00001"}, "00001"},
        FieldCase{"Units10DownAt5", "00005", Spin(Spinner::U10, Down), {"-0005", "00001"}, "00001"},
        FieldCase{"Units10000UpAt60000", "60000", Spin(Spinner::U10000, Up), {"70000", "65535"}, "65535"},
        FieldCase{"Units10000UpAt50000", "50000", Spin(Spinner::U10000, Up), {"60000"}, "60000"},
        FieldCase{"Units10000UpAt65535", "65535", Spin(Spinner::U10000, Up), {"75535", "65535"}, "65535"},
        FieldCase{"Units1UpAt65535", "65535", Spin(Spinner::U1, Up), {"65536", "65535"}, "65535"},
        FieldCase{"Units1UpAt99Carries", "00099", Spin(Spinner::U1, Up), {"00100"}, "00100"},
        FieldCase{"Units10DownAt105Borrows", "00105", Spin(Spinner::U10, Down), {"00095"}, "00095"},
        FieldCase{"Units100UpAt1", "00001", Spin(Spinner::U100, Up), {"00101"}, "00101"},
        FieldCase{"Units1000DownAt65535", "65535", Spin(Spinner::U1000, Down), {"64535"}, "64535"},
        FieldCase{"Units1DownAt2", "00002", Spin(Spinner::U1, Down), {"00001"}, "00001"},
        FieldCase{"DirectionNoneWritesNothing", "01234", Spin(Spinner::U1000, UpDownDirection::None), {}, "01234"},
        FieldCase{"DirectionOutOfRangeWritesNothing", "01234",
                  Spin(Spinner::U1, static_cast<UpDownDirection>(3)), {}, "01234"}),
    talmir::testsupport::CaseName());

// A spinner request on a field still holding a leading gap steps the number
// it reads, not the text.
TEST(FieldStep, StepsTheNumberOfAShortText) {
  EditorFixture f;
  f.field.show("1234");
  bool allowChange = true;
  f.divisor.UpDown10ChangingEx(allowChange, UpDownDirection::Up);
  EXPECT_EQ(f.field.writes(), std::vector<std::string>{"01244"});
  EXPECT_EQ(f.field.shown(), "01244");
}

// A field that no longer takes writes can hold a text that is no number;
// nothing that needs a divisor may then run, and nothing may escape.
struct StuckCase {
  const char* name;
  const char* shows;
  std::vector<std::string> writes;
};

class StuckField : public testing::TestWithParam<StuckCase> {
 protected:
  EditorFixture f;
};

TEST_P(StuckField, ShowsNothingAndLeavesThePortAlone) {
  f.openPort();
  f.field.show(GetParam().shows);
  f.field.setStuck(true);
  bool allowChange = true;
  EXPECT_NO_THROW(f.divisor.UpDown1ChangingEx(allowChange, UpDownDirection::Up));
  EXPECT_FALSE(allowChange);
  EXPECT_EQ(f.field.writes(), GetParam().writes);
  EXPECT_TRUE(f.field.readouts().empty());
  EXPECT_EQ(f.worker.suspends(), 0);
  EXPECT_EQ(f.journal.count("purge"), 0);
  EXPECT_EQ(f.journal.count("setSettings"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StuckField,
    testing::Values(StuckCase{"GapAfterDigits", "0123 ", {"00001"}},
                    StuckCase{"Empty", "", {"00001"}},
                    StuckCase{"Zero", "00000", {"00001"}},
                    StuckCase{"AboveHighest", "75535", {"65535"}}),
    talmir::testsupport::CaseName());

// The read-out speaks the window's language: its unit texts come from the
// window, and a corrected field shows them as well.
TEST(FieldReadout, ShowsTheWindowsUnitTexts) {
  EditorFixture f;
  f.field.setUnits({" Hz / ", " ms"});
  f.field.show("00000");
  f.divisor.BaudEditChange();
  ASSERT_FALSE(f.field.readouts().empty());
  for (const std::string& readout : f.field.readouts()) EXPECT_EQ(readout, "57600.000 Hz / 0.087 ms");
}

}  // namespace
}  // namespace talmir::settings::test
