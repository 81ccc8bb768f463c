#pragma once
// The window as generation control sees it, in memory: the fields hold what
// the test puts in them, and everything the handlers do to the window is
// recorded. Main thread only, like the window it stands for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/gen_state.h"
#include "generator/generation_window.h"

namespace talmir::gentest {

class RecordingWindow final : public generator::GenerationWindow {
 public:
  std::string port = "COM3";
  // The divisor field's text, and the rate of the chip's own in force in
  // its place (0: none).
  std::string divisor = "00001";
  std::uint32_t ownRate = 0;
  std::string series = "5";
  bool dtr = false;
  bool rts = false;

  // What the handlers did.
  std::int32_t pressed = generator::gmIdle;  // the mode whose button is down
  bool panelEnabled = true;
  std::vector<std::string> log;     // "press 3", "panel 0", "select", "error <text>"
  std::vector<std::string> errors;  // the texts of the error boxes
  std::vector<std::string> details;  // what each box showed beneath its text
  std::vector<generator::ErrorKind> kinds;  // what each box reported
  // Runs inside the error box, as the user's wait there would.
  std::function<void()> whileErrorShown;
  // How often a handler let the window live while it waited, and what the
  // window answers: by default it sleeps the period and stays open.
  int keptAlive = 0;
  std::function<bool()> closeRequested = [] { return false; };

  // A user's click on the button of `mode`: shows it pressed before its
  // handler runs.
  void userClick(std::int32_t mode) { pressed = mode; }

  std::string portName() const override { return port; }
  // As the window: the own rate, else the field's text converted strictly.
  platform::PortRate rateInForce() const override;
  std::string seriesText() const override { return series; }
  bool dtrTicked() const override { return dtr; }
  bool rtsTicked() const override { return rts; }
  void pressModeButton(std::int32_t mode) override;
  void setToolPanelEnabled(bool enabled) override;
  void selectAndFocusSeries() override;
  void showError(generator::ErrorKind kind, std::string_view text, std::string_view caption,
                 std::string_view detail) override;
  bool keepAlive(std::chrono::milliseconds period) override;
};

}  // namespace talmir::gentest
