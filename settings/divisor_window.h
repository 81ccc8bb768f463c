#pragma once
// What the divisor editor needs of the window.

#include <cstdint>
#include <string>
#include <string_view>

#include "line/line_note.h"
#include "line/readout_units.h"

namespace talmir::settings {

class DivisorWindow {
 public:
  virtual ~DivisorWindow() = default;

  // The divisor field's five digit positions, left to right: leading empty
  // positions are left out, every other empty position reads as a space.
  virtual std::string divisorText() const = 0;
  // Puts `text` into the positions right-aligned, characters as they are (a
  // minus sign included). When that changes what the field shows, the field's
  // change handler (BaudEditChange) runs before this returns.
  virtual void setDivisorText(const std::string& text) = 0;
  // The read-out label's caption.
  virtual void setReadout(const std::string& caption) = 0;
  // What the selected port's line carries beside the read-out: the label's
  // tooltip and its mark; the caption stays as it is.
  virtual void setLineNote(const line::LineNote& note) = 0;
  // The rate of the chip's own in force (DivisorEditor::UseOwnRate), `ownRate`
  // baud: the divisor field then shows that it does not set the rate, and
  // says the rate that does. 0: the field sets the rate again. The window
  // starts with the field in force and looks as it does then whenever it is
  // again.
  virtual void setOwnRateInForce(std::uint32_t ownRate) = 0;
  // What the window was last told by setOwnRateInForce: 0 while the field
  // is in force.
  virtual std::uint32_t ownRateInForce() const = 0;
  // Name of the chosen port ("COM3"), empty when nothing is selected.
  virtual std::string portName() const = 0;
  // The user's decimal separator ("," under ru_RU).
  virtual std::string decimalSeparator() const = 0;
  // The read-out's unit texts in the window's language.
  virtual line::ReadoutUnits readoutUnits() const { return {}; }
  // Shows Stop pressed, releasing the other mode buttons; runs no handler.
  virtual void pressStopButton() = 0;
  // A modal error box with the error icon and one OK button, `detail` (may
  // be empty) beneath the text.
  virtual void showError(std::string_view text, std::string_view caption, std::string_view detail) = 0;
};

}  // namespace talmir::settings
