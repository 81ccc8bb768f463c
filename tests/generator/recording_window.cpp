#include "recording_window.h"

namespace talmir::gentest {

void RecordingWindow::pressModeButton(std::int32_t mode) {
  pressed = mode;
  log.push_back("press " + std::to_string(mode));
}

void RecordingWindow::setToolPanelEnabled(bool enabled) {
  panelEnabled = enabled;
  log.push_back(enabled ? "panel 1" : "panel 0");
}

void RecordingWindow::selectAndFocusSeries() { log.push_back("select"); }

void RecordingWindow::showError(std::string_view text, std::string_view caption) {
  errors.emplace_back(text);
  log.push_back("error " + std::string(text) + " / " + std::string(caption));
  if (whileErrorShown) whileErrorShown();
}

}  // namespace talmir::gentest
