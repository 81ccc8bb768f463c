#include "tests/settings/editor_fixture.h"

namespace talmir::settings::test {

EditorFixture::EditorFixture() {
  ports.addPort("COM3");
  // Moved in: assigning the literal trips GCC 12's false -Wrestrict at -O3 (mingw).
  generationWindow.series = std::string("1");
  field.attach(&divisor);
  field.show("00001");
}

void EditorFixture::openPort() {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  journal.clear();
}

void EditorFixture::startStream() {
  generationWindow.divisor = field.divisorText();
  generationWindow.ownRate = field.ownRateInForce();
  generation.ContGenBtnClick();
  ASSERT_EQ(generator::GenMode.load(), generator::gmContinuous);
  ASSERT_NE(serial::PortHandle.load(), platform::kNoHandle);
  journal.clear();
}

std::uint32_t EditorFixture::portRate() const { return ports.settingsOf("COM3").baudRate; }

}  // namespace talmir::settings::test
