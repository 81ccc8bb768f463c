#pragma once
// What generation control needs of the window, and nothing more. The Qt
// window implements it; tests implement it with a recording fake.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/port_rate.h"

namespace talmir::generator {

// What an error box of generation control reports.
enum class ErrorKind : std::uint8_t {
  PortRefused,  // the port would not open or take the rate
  PortStopped,  // the port took no output: a single frame that did not leave, writes that failed
};

class GenerationWindow {
 public:
  virtual ~GenerationWindow() = default;

  // Name of the chosen port ("COM3"), empty when nothing is selected.
  virtual std::string portName() const = 0;
  // The rate a start puts on the port: the divisor the field shows (the
  // divisor editor keeps it from 1 to 65535), or the rate of the chip's own
  // in force in its place.
  virtual platform::PortRate rateInForce() const = 0;
  // The series length field's text, as typed: the number of frames a
  // series sends.
  virtual std::string seriesText() const = 0;
  virtual bool dtrTicked() const = 0;
  virtual bool rtsTicked() const = 0;

  // Shows the button of `mode` (gmIdle: Stop) pressed and releases the
  // others. Runs no handler.
  virtual void pressModeButton(std::int32_t mode) = 0;
  // Locks or unlocks every control on the settings panel.
  virtual void setToolPanelEnabled(bool enabled) = 0;
  // Selects all of the series field's text and gives it the focus.
  virtual void selectAndFocusSeries() = 0;
  // A modal error box with the error icon and one OK button, `detail` (the
  // system's reason, may be empty) beneath the text; returns when the user
  // has closed it. `kind` says what failed, for a front end whose outcome
  // follows it (the command line's exit status), whatever the box's words.
  virtual void showError(ErrorKind kind, std::string_view text, std::string_view caption,
                         std::string_view detail) = 0;
  // Lets the window handle its own events (painting, a request to close; no
  // user input) for about `period`, while a handler waits. False once the
  // window has been asked to close: the handler gives up its wait.
  virtual bool keepAlive(std::chrono::milliseconds period) = 0;
};

}  // namespace talmir::generator
