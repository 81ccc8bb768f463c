// A rate of the chip's own in force in place of the divisor: the port is
// set to it, the read-out and its note follow it, the field says it is not
// in force, a pattern toggle keeps it and an edit of the divisor ends it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/gen_state.h"
#include "generator/messages.h"
#include "tests/settings/editor_fixture.h"
#include "tests/support/device_identities.h"

namespace talmir::settings::test {
namespace {

std::string SetRate(std::uint32_t rate) { return "setSettings " + std::to_string(rate) + " 8N1 COM3"; }

using testsupport::Ft232r;

// COM3 an FT232R, selected, with a stream running at divisor 1.
class OwnRateEditor : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::FakePorts::Device device;
    device.identity = Ft232r();
    f.ports.addPort("COM3", device);
    f.field.setPortName("COM3");
    f.startStream();
  }
  EditorFixture f;
};

TEST_F(OwnRateEditor, TheRateReachesThePortAndTheReadOutFollowsIt) {
  f.divisor.UseOwnRate(3'000'000);
  EXPECT_EQ(f.journal.only({"setSettings", "readout", "own rate", "divisor"}),
            (std::vector<std::string>{"own rate 3000000 in force", "readout 1500000.000 Гц / 0.003 мс",
                                      SetRate(3'000'000)}));
  EXPECT_EQ(f.portRate(), 3'000'000u);
  EXPECT_EQ(f.field.ownRateInForce(), 3'000'000u);
  EXPECT_FALSE(f.field.divisorInForce());
  const line::LineNote& note = f.field.lineNote();
  EXPECT_EQ(note.kind, line::LineNote::Kind::Made);
  EXPECT_EQ(note.ownRate, 3'000'000u);
  EXPECT_EQ(note.device, "FTDI FT232R");
  EXPECT_DOUBLE_EQ(note.baud, 3'000'000);
  EXPECT_DOUBLE_EQ(note.frequency, 1'500'000);
  EXPECT_FALSE(note.marked);
  EXPECT_EQ(generator::GenMode.load(), generator::gmContinuous);
}

TEST_F(OwnRateEditor, APatternToggleKeepsTheRateAndTouchesNoRate) {
  f.divisor.UseOwnRate(1'000'000);
  f.journal.clear();
  f.pattern.Bit0Click();  // 0x54: four falling edges a frame
  EXPECT_EQ(f.journal.only({"setSettings", "readout", "divisor"}),
            std::vector<std::string>{"readout 400000.000 Гц / 0.010 мс"});
  EXPECT_EQ(f.field.ownRateInForce(), 1'000'000u);
  EXPECT_DOUBLE_EQ(f.field.lineNote().frequency, 400'000);
}

TEST_F(OwnRateEditor, AnEditOfTheDivisorEndsTheRate) {
  f.divisor.UseOwnRate(75'949);
  f.journal.clear();
  f.field.type(4, '2');
  EXPECT_EQ(f.journal.only({"setSettings", "divisor", "own rate"}),
            (std::vector<std::string>{"divisor in force", SetRate(57'600)}));
  EXPECT_EQ(f.field.ownRateInForce(), 0u);
  EXPECT_TRUE(f.field.divisorInForce());
  EXPECT_EQ(f.field.lineNote().ownRate, 0u);
}

TEST_F(OwnRateEditor, ASpinnerAtItsBoundStillPutsTheDivisorBack) {
  f.divisor.UseOwnRate(3'000'000);
  f.journal.clear();
  bool allowChange = true;
  f.divisor.UpDown1ChangingEx(allowChange, UpDownDirection::Down);  // 00001 stays 00001
  EXPECT_EQ(f.journal.only({"setSettings", "divisor"}),
            (std::vector<std::string>{"divisor in force", SetRate(115'200)}));
  EXPECT_EQ(f.field.ownRateInForce(), 0u);
}

TEST_F(OwnRateEditor, TheSameDivisorChosenAgainStillReachesThePort) {
  f.divisor.UseOwnRate(3'000'000);
  f.journal.clear();
  f.divisor.UseDivisor(1);
  EXPECT_EQ(f.journal.only({"setSettings", "divisor", "write"}),
            (std::vector<std::string>{"divisor in force", "write 00001", SetRate(115'200)}));
  EXPECT_EQ(f.portRate(), 115'200u);
}

// The field shows the divisor in a text of the user's, not the spinners':
// the choice's write changes the field but not the divisor, and its run
// must still take the port off the own rate.
TEST_F(OwnRateEditor, TheSameDivisorInAnotherTextStillReachesThePort) {
  f.field.clear(0);
  ASSERT_EQ(f.field.shown(), "_0001");
  f.divisor.UseOwnRate(3'000'000);
  f.journal.clear();
  f.divisor.UseDivisor(1);
  EXPECT_EQ(f.journal.only({"setSettings", "divisor", "write"}),
            (std::vector<std::string>{"divisor in force", "write 00001", SetRate(115'200)}));
  EXPECT_EQ(f.portRate(), 115'200u);
  EXPECT_EQ(f.field.ownRateInForce(), 0u);
}

TEST_F(OwnRateEditor, ARateThePortRefusesIsABadBaudRateAndStop) {
  f.divisor.UseOwnRate(3'500'000);  // past the FT232R's 3 Mbaud
  EXPECT_EQ(f.journal.only({"setSettings", "error", "stop"}),
            (std::vector<std::string>{"error " + std::string(generator::kBadBaudRate) + " | " +
                                          std::string(generator::kErrorCaption),
                                      "stop pressed"}));
  EXPECT_EQ(generator::GenMode.load(), generator::gmIdle);
  EXPECT_EQ(f.field.lineNote().kind, line::LineNote::Kind::Refused);
}

// A UART set by its latch makes no rate of its own: it stays at 115200 / divisor.
TEST(OwnRateOnAUart, IsRefused) {
  EditorFixture f;
  testsupport::FakePorts::Device device;
  device.identity = testsupport::Uart();
  f.ports.addPort("COM3", device);
  f.field.setPortName("COM3");
  f.startStream();
  f.divisor.UseOwnRate(75'949);
  EXPECT_EQ(f.journal.count("setSettings"), 0);
  EXPECT_EQ(f.journal.count("error"), 1);
  EXPECT_EQ(f.field.lineNote().kind, line::LineNote::Kind::Refused);
}

}  // namespace
}  // namespace talmir::settings::test
