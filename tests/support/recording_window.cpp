#include "tests/support/recording_window.h"

#include <thread>

#include "generator/int_text.h"

namespace talmir::gentest {

platform::PortRate RecordingWindow::rateInForce() const {
  if (ownRate != 0) return platform::PortRate::Own(ownRate);
  return platform::PortRate::OfDivisor(generator::StrToIntOrThrow(divisor));
}

void RecordingWindow::pressModeButton(std::int32_t mode) {
  pressed = mode;
  log.push_back("press " + std::to_string(mode));
}

void RecordingWindow::setToolPanelEnabled(bool enabled) {
  panelEnabled = enabled;
  log.push_back(enabled ? "panel 1" : "panel 0");
}

void RecordingWindow::selectAndFocusSeries() { log.push_back("select"); }

void RecordingWindow::showError(generator::ErrorKind kind, std::string_view text, std::string_view caption,
                                std::string_view detail) {
  errors.emplace_back(text);
  kinds.push_back(kind);
  details.emplace_back(detail);
  log.push_back("error " + std::string(text) + " / " + std::string(caption));
  if (whileErrorShown) whileErrorShown();
}

bool RecordingWindow::keepAlive(std::chrono::milliseconds period) {
  ++keptAlive;
  std::this_thread::sleep_for(period);
  return !closeRequested();
}

}  // namespace talmir::gentest
